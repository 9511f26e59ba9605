#include "app/window_layout.h"

#include "common/path_style.h"
#include "settings/settings.h"

#include <limits>
#include <string>

namespace tembrio {

namespace {

nlohmann::json sizes_to_json(const QList<int>& sizes) {
    nlohmann::json array = nlohmann::json::array();
    for (int size : sizes) array.push_back(size);
    return array;
}

// Two pane sizes, each a non-negative integer that fits an int, not both zero.
QList<int> sizes_from_json(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 2) return {};
    QList<int> sizes;
    long long sum = 0;
    for (const nlohmann::json& size : value) {
        if (!size.is_number_integer()) return {};
        const long long v = size.get<long long>();
        if (v < 0 || v > std::numeric_limits<int>::max()) return {};
        sizes.append(int(v));
        sum += v;
    }
    return sum > 0 ? sizes : QList<int>{};
}

bool bool_from_json(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

QString window_layout_file() {
    return join_path(APP_DIR, u"window_layout.json", host_path_style());
}

nlohmann::json layout_to_json(const WindowLayout& layout) {
    return nlohmann::json{
        {"geometry", layout.geometry.toBase64().toStdString()},
        {"splitter", sizes_to_json(layout.splitter_sizes)},
        {"top_splitter", sizes_to_json(layout.top_splitter_sizes)},
        {"ranked_view", layout.ranked_view},
        {"prehear", layout.prehear},
        {"instant_search", layout.instant_search},
    };
}

WindowLayout layout_from_json(const nlohmann::json& value) {
    WindowLayout layout;
    if (!value.is_object()) return layout;
    if (const auto it = value.find("geometry"); it != value.end() && it->is_string()) {
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) layout.geometry = *decoded;
    }
    if (const auto it = value.find("splitter"); it != value.end()) {
        layout.splitter_sizes = sizes_from_json(*it);
    }
    if (const auto it = value.find("top_splitter"); it != value.end()) {
        layout.top_splitter_sizes = sizes_from_json(*it);
    }
    layout.ranked_view = bool_from_json(value, "ranked_view");
    layout.prehear = bool_from_json(value, "prehear");
    // A file from before the switch, or one whose member is unsound, leaves it on.
    if (const auto it = value.find("instant_search"); it != value.end() && it->is_boolean()) {
        layout.instant_search = it->get<bool>();
    }
    return layout;
}

WindowLayout load_window_layout(const QString& path) {
    return layout_from_json(safe_load_json(path, nlohmann::json::object()));
}

void save_window_layout(const QString& path, const WindowLayout& layout) {
    safe_save_json(path, layout_to_json(layout));
}

}  // namespace tembrio
