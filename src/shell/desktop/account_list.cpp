/*
 * Converts the account settings into the JSON the page reads, and writes the page's JSON back into
 * them. Each account is one value, AccountN, holding "keyid location" joined by a space. SwitchTo
 * holds either "keyid location seconds" or only the seconds. Plain keeps spaces out of the stored
 * parts, so the space split reads them back as written. AccountsAnswer reads the slots;
 * StoreAccounts rewrites them packed from slot 0 and blanks the slots left over.
 */
#include "shell/desktop/account_list.h"

#include "app/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace zym::shell {
namespace {

constexpr int kMostAccounts = 20;
constexpr const char* kSwitchTo = "SwitchTo";

std::string AccountValue(int index)
{
    return "Account" + std::to_string(index);
}

// A key ID or location the settings line keeps as written: no space, quote, backslash or control.
bool Plain(const QString& text)
{
    // From one to 100 characters, none of them whitespace, a double quote, a backslash or a
    // control character.
    static const QRegularExpression kPlain(QStringLiteral("^[^\\s\"\\\\\\x00-\\x1f]{1,100}$"));
    return kPlain.match(text).hasMatch();
}

QStringList Parts(const SettingsStore& settings, const std::string& name)
{
    // A missing value reads as "" and splits to no parts; SkipEmptyParts also drops doubled
    // spaces.
    return QString::fromStdString(settings.ReadText(name, "")).split(' ', Qt::SkipEmptyParts);
}

} // namespace

std::string AccountsAnswer(const SettingsStore& settings)
{
    QJsonArray list;
    // Slots are read independently, so a blank or malformed slot is skipped without ending the
    // list.
    for (int i = 0; i < kMostAccounts; ++i) {
        const QStringList parts = Parts(settings, AccountValue(i));
        if (parts.size() == 2)
            list.push_back(QJsonObject{{"keyid", parts[0]}, {"location", parts[1]}});
    }
    QJsonObject answer{{"list", list}};
    const QStringList chosen = Parts(settings, kSwitchTo);
    // A stored switch with a key; "at" goes out as a number, 0 when the stored text is not
    // numeric.
    if (chosen.size() == 3)
        answer["switchTo"] =
            QJsonObject{{"keyid", chosen[0]}, {"location", chosen[1]}, {"at", chosen[2].toDouble()}};
    // A new account: the switch names no key ID.
    if (chosen.size() == 1)
        answer["switchTo"] = QJsonObject{{"keyid", ""}, {"location", ""}, {"at", chosen[0].toDouble()}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

void StoreAccounts(SettingsStore& settings, const std::string& argument)
{
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(argument)).object();
    if (request.value("list").isArray()) {
        int stored = 0;
        for (const QJsonValue& entry : request.value("list").toArray()) {
            // Counts stored entries, not entries read: malformed entries are skipped and do not
            // use up any of the 20 places.
            if (stored == kMostAccounts)
                break;
            const QString keyid = entry.toObject().value("keyid").toString();
            const QString location = entry.toObject().value("location").toString();
            if (Plain(keyid) && Plain(location))
                settings.WriteText(AccountValue(stored++), (keyid + ' ' + location).toStdString());
        }
        // Blanks the leftover slots, so a shorter list leaves no old accounts behind; only slots
        // that exist are written.
        for (; stored < kMostAccounts; ++stored) {
            if (settings.Exists(AccountValue(stored)))
                settings.WriteText(AccountValue(stored), "");
        }
    }
    if (request.contains("switchTo")) {
        const QJsonObject chosen = request.value("switchTo").toObject();
        const QString keyid = chosen.value("keyid").toString();
        const QString location = chosen.value("location").toString();
        // "at" is cut to whole seconds; a missing or non-number "at" gives 0.
        const QString at = QString::number(static_cast<qint64>(chosen.value("at").toDouble()));
        // Null, or anything that is not a non-empty object, forgets the switch. An empty key ID
        // stores only the time, the one-part form read back as a new account. A key ID or location
        // that is not plain leaves the stored switch unchanged.
        if (request.value("switchTo").isNull() || chosen.isEmpty())
            settings.WriteText(kSwitchTo, "");
        else if (keyid.isEmpty())
            settings.WriteText(kSwitchTo, at.toStdString());
        else if (Plain(keyid) && Plain(location))
            settings.WriteText(kSwitchTo, (keyid + ' ' + location + ' ' + at).toStdString());
    }
}

} // namespace zym::shell
