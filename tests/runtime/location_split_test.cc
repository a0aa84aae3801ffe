#include "runtime/location_split.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/user_info.h"
#include "runtime/install_roots.h"

namespace kestrum {
namespace {

TEST(SplitLocation, PartsOfAFullLocation) {
  LocationParts parts;
  ASSERT_EQ(SplitLocation("http://op:secret@plant7:8080/scada/data.xml?x=1#top", 0, 0, &parts), 1);
  EXPECT_EQ(parts.scheme, "http");
  EXPECT_EQ(parts.scheme_type, kSchemeHttp);
  EXPECT_EQ(parts.user, "op");
  EXPECT_EQ(parts.password, "secret");
  EXPECT_EQ(parts.host, "plant7");
  EXPECT_EQ(parts.port, 8080);
  EXPECT_EQ(parts.path, "/scada/data.xml");
  EXPECT_EQ(parts.extra, "?x=1#top");

  ASSERT_EQ(SplitLocation("HTTPS://plant7", 0, 0, &parts), 1);
  EXPECT_EQ(parts.scheme_type, kSchemeHttps);
  EXPECT_EQ(parts.port, 443);
  EXPECT_EQ(parts.user, "");
  EXPECT_EQ(parts.path, "");
}

TEST(SplitLocation, PasswordsHoldingAtSignsStayIntact) {
  LocationParts parts;
  ASSERT_EQ(SplitLocation("ftp://op:p@ss@plant7/export", 0, 0, &parts), 1);
  EXPECT_EQ(parts.user, "op");
  EXPECT_EQ(parts.password, "p@ss");
  EXPECT_EQ(parts.host, "plant7");
  EXPECT_EQ(parts.path, "/export");

  ASSERT_EQ(SplitLocation("ftp://op:@a@b@@plant7/", 0, 0, &parts), 1);
  EXPECT_EQ(parts.password, "@a@b@");
  EXPECT_EQ(parts.host, "plant7");

  // An ampersand the user typed stays an ampersand.
  ASSERT_EQ(SplitLocation("ftp://op:a&b@plant7/", 0, 0, &parts), 1);
  EXPECT_EQ(parts.password, "a&b");
}

TEST(SplitLocation, LengthFlagsAndRefusals) {
  LocationParts parts;
  // Only the given length is split.
  ASSERT_EQ(SplitLocation("http://plant7/a/b", 15, 0, &parts), 1);
  EXPECT_EQ(parts.path, "/a");
  ASSERT_EQ(SplitLocation("http://plant7/a%20b", 0, kSplitDecode, &parts), 1);
  EXPECT_EQ(parts.path, "/a b");
  ASSERT_EQ(SplitLocation("http://plant7/a%20b", 0, 0, &parts), 1);
  EXPECT_EQ(parts.path, "/a%20b");

  EXPECT_EQ(SplitLocation(nullptr, 0, 0, &parts), 0);
  EXPECT_EQ(SplitLocation("plant7", 0, 0, &parts), 0);  // no scheme
  EXPECT_EQ(SplitLocation("http://pl ant7/", 0, 0, &parts), 0);
  std::string long_text = "http://plant7/" + std::string(kMaxLocationText, 'a');
  EXPECT_EQ(SplitLocation(long_text.c_str(), 0, 0, &parts), 0);
  std::string just_fits = "http://plant7/" + std::string(kMaxLocationText - 15, 'a');
  EXPECT_EQ(SplitLocation(just_fits.c_str(), 0, 0, &parts), 1);
}

TEST(ClassifyLocation, KindsOfPlaces) {
  EXPECT_EQ(ClassifyLocation("http://plant7/svc"), kLocationWeb);
  EXPECT_EQ(ClassifyLocation("https://plant7/svc"), kLocationWeb);
  EXPECT_EQ(ClassifyLocation("file://plant7/config"), kLocationFile);
  EXPECT_EQ(ClassifyLocation("file:///srv/config"), kLocationLocal);  // no host: this computer
  EXPECT_EQ(ClassifyLocation("ftp://plant7/x"), kLocationRemoteHost);
  EXPECT_EQ(ClassifyLocation("ftp://localhost/x"), kLocationLocal);
  EXPECT_EQ(ClassifyLocation("localhost"), kLocationLocal);
  EXPECT_EQ(ClassifyLocation("plant7"), kLocationLocal);  // cannot be split
  EXPECT_EQ(ClassifyLocation("mailto:op"), kLocationLocal);
}

TEST(IsLocalHost, LocalNamesPathsAndProviders) {
  for (const char* local : {"", ".", "LocalHost", "127.0.0.1", "http://LOCALHOST:80/x"}) {
    EXPECT_TRUE(IsLocalHost(local)) << local;
  }
  EXPECT_TRUE(IsLocalHost(nullptr));
  for (const char* remote : {"plant7", "http://plant7/x", "PROVIDER=SQLOLEDB;Data Source=.",
                             "C:\\data", "\\\\plant7\\share", "/srv/data"}) {
    EXPECT_FALSE(IsLocalHost(remote)) << remote;
  }
  std::string upper;
  ASSERT_EQ(GetComputerName(&upper), 0);
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsLocalHost(upper.c_str()));
}

}  // namespace
}  // namespace kestrum
