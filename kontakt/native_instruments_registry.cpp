#include "kontakt/native_instruments_registry.h"

#ifdef _WIN32
#include "common/windows_api.h"

#include <iterator>
#include <string>
#endif

namespace tembrio {

namespace {

#ifdef _WIN32

constexpr wchar_t NATIVE_INSTRUMENTS_KEY[] = L"SOFTWARE\\Native Instruments";

class WindowsRegistry : public NativeInstrumentsRegistry {
public:
    WindowsRegistry() {
        // The 64-bit view, where Native Instruments' 64-bit installers write.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, NATIVE_INSTRUMENTS_KEY, 0,
                          KEY_READ | KEY_WOW64_64KEY, &key_) != ERROR_SUCCESS) {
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
        const std::wstring sub_key = product.toStdWString();
        const std::wstring value = name.toStdWString();
        constexpr DWORD FLAGS = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_SUBKEY_WOW6464KEY;
        DWORD bytes = 0;
        if (RegGetValueW(key_, sub_key.c_str(), value.c_str(), FLAGS, nullptr, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            bytes < sizeof(wchar_t)) {
            return {};
        }
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        if (RegGetValueW(key_, sub_key.c_str(), value.c_str(), FLAGS, nullptr, text.data(),
                         &bytes) != ERROR_SUCCESS) {
            return {};
        }
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return QString::fromStdWString(text);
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
