/*
 * Checks how SessionCall turns a Session's login, the settings store and a region into a
 * ServiceCall: the keys come from the login, the host suffix comes from the ServiceDomain setting
 * or the built-in default, and a login's host override replaces the whole host.
 */
#include "app/settings_store.h"
#include "scratch_folder.h"
#include "service/session_call.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zym;

TEST(SessionCall, TakesKeysHostAndTheSettingsDomain)
{
    const zymtest::ScratchFolder folder("session-call");
    SettingsStore settings(folder.Path("settings.reg"));
    Session environment;
    environment.Replace({"id-9", "secret-9", "cn-east-internal", ""});

    // Without the setting: the built-in suffix.
    ServiceCall call = SessionCall(environment, settings, "cn-east");
    EXPECT_EQ(call.host, std::string("cn-east-internal") + ZYM_SERVICE_DOMAIN_DEFAULT);
    EXPECT_EQ(call.keys.id, "id-9");
    EXPECT_EQ(call.keys.secret, "secret-9");

    ASSERT_TRUE(settings.WriteText("ServiceDomain", "zym.localhost:8123"));
    EXPECT_EQ(SessionCall(environment, settings, "cn-east").host, "cn-east-internal.zym.localhost:8123");
    // For cn-north the login's location is not used; the region itself starts the host.
    EXPECT_EQ(SessionCall(environment, settings, "cn-north").host, "cn-north.zym.localhost:8123");

    environment.Update([](Login& l) { l.hostOverride = "picked.example.test"; });
    EXPECT_EQ(SessionCall(environment, settings, "cn-north").host, "picked.example.test");
}
