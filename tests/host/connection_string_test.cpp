// Database addresses: which are servers, and every password masked while
// the rest stays byte for byte.
#include "host/db/connection_string.h"

#include <gtest/gtest.h>

namespace instkit {
namespace {

TEST(ConnectionString, ServersAreRecognisedAndPasswordsMasked) {
  struct TCase {
    const char* address;
    const char* conninfo;  // null: an SQLite file
    const char* masked;
  };
  const TCase cases[] = {
      {"app.db", nullptr, "app.db"},
      {"postgresql.db", nullptr, "postgresql.db"},
      {"pg", nullptr, "pg"},
      {"pg:", "", "pg:"},
      {"postgresql://u:s3cret@db.example:5433/app", "postgresql://u:s3cret@db.example:5433/app",
       "postgresql://u:***@db.example:5433/app"},
      {"postgres://u@h/app?password=p%40ss&sslmode=require", "postgres://u@h/app?password=p%40ss&sslmode=require",
       "postgres://u@h/app?password=***&sslmode=require"},
      {"postgresql://u:a:b@h/d?x=1&password=q", "postgresql://u:a:b@h/d?x=1&password=q",
       "postgresql://u:***@h/d?x=1&password=***"},
      {"postgresql:///app?host=/run/pg", "postgresql:///app?host=/run/pg", "postgresql:///app?host=/run/pg"},
      {"pg:host=/run/pg dbname=app password=plain", "host=/run/pg dbname=app password=plain",
       "pg:host=/run/pg dbname=app password=***"},
      {"pg:password='a b\\'c' user=u", "password='a b\\'c' user=u", "pg:password=*** user=u"},
      {"pg:postgresql://u:pw@h/d", "postgresql://u:pw@h/d", "pg:postgresql://u:***@h/d"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<std::string> conninfo = ServerConnectionString(c.address);
    EXPECT_EQ(conninfo.has_value(), c.conninfo != nullptr);
    if (conninfo && c.conninfo) {
      EXPECT_EQ(*conninfo, c.conninfo);
    }
    EXPECT_EQ(MaskPassword(c.address), c.masked);
  }
  // Messages that quote a password, raw or as libpq decodes it, lose it.
  EXPECT_EQ(MaskPasswordIn("user u with p@ss and p%40ss", "postgres://u@h/app?password=p%40ss"),
            "user u with *** and ***");
  EXPECT_EQ(MaskPasswordIn("said a b'c", "pg:password='a b\\'c'"), "said ***");
}

}  // namespace
}  // namespace instkit
