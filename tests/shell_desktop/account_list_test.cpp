// The account list of the launchpad's menu and the switch, kept in a real settings file.
#include "app/settings_store.h"
#include "shell/desktop/account_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zym::shell {
namespace {

// Parses the JSON text from AccountsAnswer into an object, so tests compare structure and not
// spacing.
QJsonObject Answer(const SettingsStore& settings)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(AccountsAnswer(settings))).object();
}

TEST(AccountList, KeepsPlainEntriesInOrderAndReplacesTheWholeList)
{
    QTemporaryDir dir;
    SettingsStore settings((dir.path() + "/settings.reg").toStdString());
    // A fresh settings file answers with an empty list, not a missing one.
    EXPECT_EQ(Answer(settings), (QJsonObject{{"list", QJsonArray{}}}));

    // Of the six entries only AK1 and AK3 survive. A space, a quote, an empty keyid or a missing
    // keyid drops that entry, and the others keep their order.
    StoreAccounts(settings,
                  R"({"list":[{"keyid":"AK1","location":"cn-east"},{"keyid":"with space","location":"x"},)"
                  R"({"keyid":"AK\"2","location":"x"},{"keyid":"","location":"x"},{"location":"x"},)"
                  R"({"keyid":"AK3","location":"cn-north"}]})");
    const QJsonArray kept{QJsonObject{{"keyid", "AK1"}, {"location", "cn-east"}},
                          QJsonObject{{"keyid", "AK3"}, {"location", "cn-north"}}};
    EXPECT_EQ(Answer(settings), (QJsonObject{{"list", kept}}));

    // A shorter list leaves none of the longer one behind; a request without "list" keeps it.
    StoreAccounts(settings, R"({"list":[{"keyid":"AK3","location":"cn-north"}]})");
    // Neither a request without list nor unparsable text touches the stored list, so AK3 alone
    // remains from the call before.
    StoreAccounts(settings, R"({"other":1})");
    StoreAccounts(settings, "not json");
    EXPECT_EQ(Answer(settings).value("list").toArray(),
              (QJsonArray{QJsonObject{{"keyid", "AK3"}, {"location", "cn-north"}}}));

    // At most 20.
    QJsonArray many;
    for (int i = 0; i < 25; ++i)
        many.push_back(QJsonObject{{"keyid", QString("K%1").arg(i)}, {"location", "l"}});
    StoreAccounts(settings, QJsonDocument(QJsonObject{{"list", many}}).toJson().toStdString());
    const QJsonArray list = Answer(settings).value("list").toArray();
    // The 25 entries are cut to the first 20, so K19 is the last one kept.
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.last().toObject().value("keyid").toString(), "K19");
}

TEST(AccountList, TheSwitchIsStoredForgottenAndMayNameANewAccount)
{
    QTemporaryDir dir;
    SettingsStore settings((dir.path() + "/settings.reg").toStdString());
    const struct Case
    {
        const char* request;
        QJsonValue switchTo; // undefined: none stored
    } cases[] = {
        {R"({"switchTo":{"keyid":"AK1","location":"cn-east","at":1765600000000}})",
         QJsonObject{{"keyid", "AK1"}, {"location", "cn-east"}, {"at", 1765600000000.0}}},
        {R"({"list":[]})", QJsonObject{{"keyid", "AK1"}, {"location", "cn-east"}, {"at", 1765600000000.0}}},
        {R"({"switchTo":null})", QJsonValue::Undefined},
        {R"({"switchTo":{"keyid":"","location":"","at":5}})",
         QJsonObject{{"keyid", ""}, {"location", ""}, {"at", 5.0}}},
        {R"({"switchTo":{"keyid":"bad key","location":"x","at":5}})", // refused: the last one stays
         QJsonObject{{"keyid", ""}, {"location", ""}, {"at", 5.0}}},
        {R"({"switchTo":{}})", QJsonValue::Undefined},
    };
    // The cases are applied in turn, so each expectation depends on the rows before it. A
    // list-only request keeps the switch, null clears it, an empty keyid is accepted, a keyid with
    // a space keeps the previous switch, and an empty object clears it.
    for (const Case& c : cases) {
        StoreAccounts(settings, c.request);
        // at is compared as a double because QJsonValue stores every number that way.
        EXPECT_EQ(Answer(settings).value("switchTo"), c.switchTo) << c.request;
    }
}

} // namespace
} // namespace zym::shell
