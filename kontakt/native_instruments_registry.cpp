#include "kontakt/native_instruments_registry.h"

#ifdef _WIN32
#include <iterator>
#include <string>

#include "common/windows_api.h"
#endif

namespace tembrio {

namespace {

#ifdef _WIN32

constexpr wchar_t NATIVE_INSTRUMENTS_KEY[] = L"SOFTWARE\\Native Instruments";

// The string value `name` of `key` (REG_SZ, or REG_EXPAND_SZ expanded); empty when there is none.
QString read_string(HKEY key, const std::wstring& name) {
    // RRF_RT_REG_SZ takes REG_EXPAND_SZ too and expands it (naming RRF_RT_REG_EXPAND_SZ would
    // need RRF_NOEXPAND).
    constexpr DWORD FLAGS = RRF_RT_REG_SZ;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name.c_str(), FLAGS, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t)) {
        return {};
    }
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name.c_str(), FLAGS, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return QString::fromStdWString(text);
}

class WindowsRegistry : public NativeInstrumentsRegistry {
public:
    WindowsRegistry() {
        // The 64-bit view, where Native Instruments' 64-bit installers write.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, NATIVE_INSTRUMENTS_KEY, 0, KEY_READ | KEY_WOW64_64KEY,
                          &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~WindowsRegistry() override {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    WindowsRegistry(const WindowsRegistry&) = delete;
    WindowsRegistry& operator=(const WindowsRegistry&) = delete;

    QStringList product_keys() const override {
        QStringList keys;
        if (key_ == nullptr) return keys;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];  // the longest key name the registry allows, plus its end
            DWORD length = DWORD(std::size(name));
            const LSTATUS status =
                RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS) continue;
            keys.append(QString::fromWCharArray(name, int(length)));
        }
        return keys;
    }

    QString string_value(const QString& product, const QString& name) const override {
        if (key_ == nullptr) return {};
        HKEY product_key = nullptr;
        if (RegOpenKeyExW(key_, product.toStdWString().c_str(), 0,
                          KEY_QUERY_VALUE | KEY_WOW64_64KEY, &product_key) != ERROR_SUCCESS) {
            return {};
        }
        const QString text = read_string(product_key, name.toStdWString());
        RegCloseKey(product_key);
        return text;
    }

private:
    HKEY key_ = nullptr;
};

#else

class EmptyRegistry : public NativeInstrumentsRegistry {
public:
    QStringList product_keys() const override { return {}; }
    QString string_value(const QString&, const QString&) const override { return {}; }
};

#endif

}  // namespace

std::unique_ptr<NativeInstrumentsRegistry> open_native_instruments_registry() {
#ifdef _WIN32
    return std::make_unique<WindowsRegistry>();
#else
    return std::make_unique<EmptyRegistry>();
#endif
}

}  // namespace tembrio
