#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tembrio {

// Native Instruments' own record of its installs: on Windows the per-product subkeys of
// HKEY_LOCAL_MACHINE\SOFTWARE\Native Instruments (64-bit view), e.g. "Kontakt 8" with the string
// value "InstallDir". Read-only; a key or value that cannot be read counts as missing.
class NativeInstrumentsRegistry {
public:
    virtual ~NativeInstrumentsRegistry() = default;
    // The names of the product subkeys, in the registry's order.
    virtual QStringList product_keys() const = 0;
    // The string value `name` of the product subkey `product` (environment references expanded);
    // the empty text when it is missing or not a string.
    virtual QString string_value(const QString& product, const QString& name) const = 0;
};

// The value that names a product's install folder.
inline const QString INSTALL_DIR_VALUE = QStringLiteral("InstallDir");

// The host's registry: Windows' own; elsewhere one that holds nothing.
std::unique_ptr<NativeInstrumentsRegistry> open_native_instruments_registry();

}  // namespace tembrio
