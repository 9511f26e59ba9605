// Kontakt found through Native Instruments' registry keys: which keys count, newest first, and
// where the registry stands among the other sources; with a fake registry on every host, and
// Windows' own registry where the tests run on Windows.
#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <QStringList>
#include <utility>
#include <vector>

#include "kontakt/kontakt_locator.h"
#include "kontakt/native_instruments_registry.h"

#ifdef _WIN32
#include <string>

#include "common/windows_api.h"
#endif

namespace tembrio {
namespace {

// Product keys in the registry's order, each with its values.
class FakeRegistry : public NativeInstrumentsRegistry {
public:
    // A vector of pairs keeps the order in which a test lists the keys; a map would sort them and
    // hide whether the code under test does its own sorting.
    std::vector<std::pair<QString, QMap<QString, QString>>> products;

    QStringList product_keys() const override {
        QStringList keys;
        for (const auto& product : products) keys.append(product.first);
        return keys;
    }
    // The product name must match exactly, including case. An unknown product and a missing value
    // both give an empty string.
    QString string_value(const QString& product, const QString& name) const override {
        for (const auto& p : products) {
            if (p.first == product) return p.second.value(name);
        }
        return {};
    }
};

QMap<QString, QString> install_dir(const QString& folder) {
    return {{QStringLiteral("InstallDir"), folder}};
}

// The keys are deliberately out of order. "KONTAKT 10" counts despite its capitals and comes
// before 8, so versions compare as numbers and not as text. "Kontakt 6" has no InstallDir,
// "Kontakt 5" has a blank one, and "Kontakt8" lacks the space, so these three are dropped along
// with the other products.
TEST(RegistryCandidates, NewestKontaktFirstAndOnlyKontaktKeysWithAFolder) {
    FakeRegistry registry;
    registry.products = {
        {"Kontakt 7", install_dir("C:\\Program Files\\Native Instruments\\Kontakt 7\\")},
        {"Komplete Kontrol",
         install_dir("C:\\Program Files\\Native Instruments\\Komplete Kontrol")},
        {"Kontakt", install_dir("D:\\Old\\Kontakt")},
        {"Kontakt 8", install_dir("D:\\音频 工具\\Kontakt 8")},
        {"Kontakt 6", {{QStringLiteral("InstallVSTDir"), QStringLiteral("C:\\VST")}}},
        {"Kontakt 5", install_dir("  ")},
        {"Kontakt Factory Library 2", install_dir("E:\\Factory")},
        {"KONTAKT 10", install_dir("E:\\K10")},
        {"Kontakt8", install_dir("E:\\typo")},
    };
    // The file name is spelled "Kontakt 10.exe" whatever the capitals of the key. The trailing
    // backslash of the Kontakt 7 folder is not doubled, and the key without a number comes last
    // with Kontakt.exe alone.
    EXPECT_EQ(registry_kontakt_candidates(registry, PathStyle::windows),
              (QStringList{
                  "E:\\K10\\Kontakt 10.exe",
                  "E:\\K10\\Kontakt.exe",
                  "D:\\音频 工具\\Kontakt 8\\Kontakt 8.exe",
                  "D:\\音频 工具\\Kontakt 8\\Kontakt.exe",
                  "C:\\Program Files\\Native Instruments\\Kontakt 7\\Kontakt 7.exe",
                  "C:\\Program Files\\Native Instruments\\Kontakt 7\\Kontakt.exe",
                  "D:\\Old\\Kontakt\\Kontakt.exe",
              }));
}

TEST(RegistryCandidates, NothingRecordedGivesNothing) {
    EXPECT_TRUE(registry_kontakt_candidates(FakeRegistry{}, PathStyle::windows).isEmpty());
#ifndef _WIN32
    // Outside Windows there is no registry to read.
    EXPECT_TRUE(open_native_instruments_registry()->product_keys().isEmpty());
#endif
}

struct PrecedenceCase {
    const char* why;
    QString saved;
    QString override_exe;
    // The complete file system of the case: a path that is not in the set does not exist.
    QSet<QString> files;
    QString expected;
};

TEST(RegistryCandidates, ComeAfterTheSettingAndTheVariableAndBeforeTheDefaultFolders) {
    const QString registry_k8 = QStringLiteral("D:\\NI\\Kontakt 8\\Kontakt 8.exe");
    const QString registry_k7 = QStringLiteral("D:\\NI\\Kontakt 7\\Kontakt 7.exe");
    const QString standard = QStringLiteral("C:\\PF\\Native Instruments\\Kontakt 8\\Kontakt 8.exe");
    const QString env_exe = QStringLiteral("E:\\Kontakt.exe");
    // In the first row the saved path is not in files and still wins, so it is taken without a
    // file test. The fourth row leaves out registry_k8, so the search moves on to the next
    // recorded install before it tries the default folders.
    const PrecedenceCase cases[] = {
        {"the saved setting wins",
         "S:\\saved.exe",
         env_exe,
         {env_exe, registry_k8, standard},
         "S:\\saved.exe"},
        {"then the variable", "", env_exe, {env_exe, registry_k8, standard}, env_exe},
        {"then the newest recorded install",
         "",
         "",
         {registry_k7, registry_k8, standard},
         registry_k8},
        {"a recorded install whose file is gone is passed over",
         "",
         "",
         {registry_k7, standard},
         registry_k7},
        {"the default folders last", "", "", {standard}, standard},
        {"nothing anywhere", "", "", {}, ""},
    };
    FakeRegistry registry;
    // Kontakt 7 is listed first, so a result of registry_k8 has to come from the ordering by
    // version.
    registry.products = {{"Kontakt 7", install_dir("D:\\NI\\Kontakt 7")},
                         {"Kontakt 8", install_dir("D:\\NI\\Kontakt 8")}};
    for (const PrecedenceCase& c : cases) {
        KontaktSources sources;
        sources.saved = c.saved;
        sources.override_exe = c.override_exe;
        sources.program_files = QStringLiteral("C:\\PF");
        // The search receives the registry's paths as a ready list, so it needs no registry of its
        // own.
        sources.registry_candidates = registry_kontakt_candidates(registry, PathStyle::windows);
        const auto is_file = [&c](const QString& path) { return c.files.contains(path); };
        EXPECT_EQ(find_kontakt_executable(sources, QLatin1Char('\\'), is_file), c.expected)
            << c.why;
    }
}

#ifdef _WIN32
// Windows' own registry: a product key made for the test below Native Instruments' key is read
// back through open_native_instruments_registry. Needs the right to write HKEY_LOCAL_MACHINE.
TEST(WindowsRegistry, ReadsTheInstallFolderOfAProductKey) {
    const std::wstring product = L"SOFTWARE\\Native Instruments\\Kontakt 97";
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit view whatever the bitness of the test; the deletion below
    // must name the same view to hit the same key.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, product.c_str(), 0, nullptr, 0,
                        KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        GTEST_SKIP() << "no right to write HKEY_LOCAL_MACHINE here";
    }
    const std::wstring folder = L"D:\\音频 工具\\Kontakt 97\\";
    // The size is in bytes and includes the terminating null, as REG_SZ data requires.
    const LSTATUS set =
        RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       DWORD((folder.size() + 1) * sizeof(wchar_t)));
    // Closed before the assertion, which would otherwise return with the handle still open.
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);

    const auto registry = open_native_instruments_registry();
    // Both lists are fetched before the key is deleted, and the checks on them come after, so a
    // failed check cannot leave the key behind.
    const QStringList keys = registry->product_keys();
    const QStringList candidates = registry_kontakt_candidates(*registry, PathStyle::windows);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, product.c_str(), KEY_WOW64_64KEY, 0);

    EXPECT_TRUE(keys.contains(QStringLiteral("Kontakt 97"))) << keys.join(", ").toStdString();
    // The same registry object is asked after the deletion and must give an empty string, so
    // values are read at the time of the call and not kept from the listing.
    EXPECT_EQ(registry->string_value(QStringLiteral("Kontakt 97"), INSTALL_DIR_VALUE), QString())
        << "the key is gone again";
    // Stops the test before the two index accesses if the list is too short.
    ASSERT_GE(candidates.size(), 2);
    // The high number puts this key ahead of any real Kontakt install on the machine, which is why
    // fixed positions can be checked.
    EXPECT_EQ(candidates[0], QStringLiteral("D:\\音频 工具\\Kontakt 97\\Kontakt 97.exe"));
    EXPECT_EQ(candidates[1], QStringLiteral("D:\\音频 工具\\Kontakt 97\\Kontakt.exe"));
}
#endif

}  // namespace
}  // namespace tembrio
