// The server's amounts on a desktop whose locale writes a decimal comma: the
// money drops, the alert amounts and the session's marker row are stored
// with a point, as every dBase reader reads them, and read back whole.
#include <gtest/gtest.h>

#include "process_locale.h"
#include "store_fixture.h"

namespace korvel::test {
namespace {

class ServerNumberLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerNumberLocale, AmountsAreStoredWithAPointAndCount)
{
    ProcessLocale locale(GetParam());
    ASSERT_TRUE(locale.set()) << GetParam() << " is not installed: run scripts/install-deps.sh";
    TempFolder dir;
    Store store;
    store.drawer(1, 10, 1);
    store.cashSale(101, 1, {1500.25, 1000.5});
    store.write();

    Server s;
    s.srv.Check();  // the marker row
    s.srv.ChangeDeclaredAmount(1, 1, 1234.56, false);
    DbfTable& alerts = s.dm.tblKVPOSAlrt;
    alerts.goToRecNo(1);
    alerts.edit();
    alerts.setValue("ALRT_VAL", Value::of(1234.56));
    alerts.post();
    s.srv.Check();

    const size_t dropsHeader = 32 + 4 * 32 + 1, alertsHeader = 32 + 2 * 32 + 1;
    EXPECT_EQ(readFile("MONEYDROPS.DBF").substr(dropsHeader, 2 * 25),
              "     7 0 0          0.000"
              "     7 1 1       1234.560");
    EXPECT_EQ(readFile("KVPOSALRT.DBF").substr(alertsHeader, 18), "  1       1234.560");
    // Cash 2500.75, declared 1234.56: 1266.19 left, over the alert amount.
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 2500.75, 1234.56, 1234.56}}));
    EXPECT_TRUE(exists("KVAlert1.alt"));
}

INSTANTIATE_TEST_SUITE_P(Locales, ServerNumberLocale, ::testing::ValuesIn(kNumberLocales),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace korvel::test
