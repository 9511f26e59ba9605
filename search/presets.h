#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tembrio {

// One group of the navigation tree: its name and its preset descriptions, in display order.
struct PresetGroup {
    QString name;
    QStringList presets;
};

// The fixed preset table: ten groups, 32 presets, in the order the navigation tree shows them.
const std::vector<PresetGroup>& get_navigation_structure();

}  // namespace tembrio
