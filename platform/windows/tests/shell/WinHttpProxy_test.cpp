// The update check's proxy read from the current user's Internet settings in the registry (wine's
// registry under the tests): the manual proxy as configured, nothing with automatic detection or without
// a manual proxy. Each case writes the connection settings and puts the user's own back afterwards.
// clang-format off
// Before windows.h, whose macros would clash with the parameter table's names.
#include "shell/TavrinUpdateCheck.h"
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettings[] = L"DefaultConnectionSettings";
// The settings record: magic 0x46, a change counter, flags, then the proxy and the bypass list, each as a
// byte count and its characters, then the script address and room for the rest.
constexpr DWORD kMagic = 0x46, kDirect = 1, kManualProxy = 2, kAutoDetect = 8;

// Little-endian, as the registry keeps it.
void Append(std::vector<BYTE>& record, DWORD value) {
    for (unsigned shift = 0; shift < 32; shift += 8) record.push_back(BYTE(value >> shift));
}

void AppendText(std::vector<BYTE>& record, const std::string& text) {
    Append(record, DWORD(text.size()));
    record.insert(record.end(), text.begin(), text.end());
}

std::vector<BYTE> SettingsRecord(DWORD flags, const std::string& proxy, const std::string& bypass) {
    std::vector<BYTE> record;
    Append(record, kMagic);
    Append(record, 1);
    Append(record, flags);
    AppendText(record, proxy);
    AppendText(record, bypass);
    AppendText(record, "");
    record.resize(record.size() + 32, 0);
    return record;
}

// The user's settings while a case runs, put back when it ends.
class ConnectionSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                  nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        m_had = RegQueryValueExW(m_key, kSettings, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        m_saved.resize(size);
        if (m_had) RegQueryValueExW(m_key, kSettings, nullptr, nullptr, m_saved.data(), &size);
    }
    void TearDown() override {
        if (m_had) {
            RegSetValueExW(m_key, kSettings, 0, REG_BINARY, m_saved.data(), DWORD(m_saved.size()));
        } else {
            RegDeleteValueW(m_key, kSettings);
        }
        RegCloseKey(m_key);
    }
    void Write(const std::vector<BYTE>& record) {
        ASSERT_EQ(RegSetValueExW(m_key, kSettings, 0, REG_BINARY, record.data(), DWORD(record.size())),
                  ERROR_SUCCESS);
    }

  private:
    HKEY m_key = nullptr;
    bool m_had = false;
    std::vector<BYTE> m_saved;
};

TEST_F(ConnectionSettings, AManualProxyIsTakenAsConfigured) {
    for (const std::string proxy : {"proxy.example:8080", "http=web.example:80;https=secure.example:443"}) {
        SCOPED_TRACE(proxy);
        Write(SettingsRecord(kDirect | kManualProxy, proxy, "<local>"));
        EXPECT_EQ(getProxy(), proxy);
    }
}

TEST_F(ConnectionSettings, AutomaticDetectionOrNoManualProxyConnectsDirectly) {
    Write(SettingsRecord(kDirect | kManualProxy | kAutoDetect, "proxy.example:8080", ""));
    EXPECT_EQ(getProxy(), "");
    Write(SettingsRecord(kDirect, "", ""));
    EXPECT_EQ(getProxy(), "");
}

}  // namespace
