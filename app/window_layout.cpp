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

QList<int> sizes_giving_room_to_first(const QList<int>& sizes, int first_wanted,
                                      int second_minimum) {
    if (sizes.size() != 2 || sizes[0] >= first_wanted) return sizes;
    const int given = qMin(first_wanted - sizes[0], sizes[1] - second_minimum);
    if (given <= 0) return sizes;
    return {sizes[0] + given, sizes[1] - given};
}

QList<int> mended_pane_sizes(const QList<int>& sizes, const QList<int>& minimums) {
    if (sizes.size() != minimums.size() || sizes.isEmpty()) return {};
    long long total = 0;
    long long needed = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        total += sizes[i];
        needed += qMax(0, minimums[i]);
    }
    if (total < needed) return {};
    QList<int> mended = sizes;
    long long missing = 0;
    for (qsizetype i = 0; i < mended.size(); ++i) {
        if (mended[i] < minimums[i]) {
            missing += minimums[i] - mended[i];
            mended[i] = minimums[i];
        }
    }
    // Taken from the panes with the most room above their minimum first.
    while (missing > 0) {
        qsizetype roomiest = 0;
        for (qsizetype i = 1; i < mended.size(); ++i) {
            if (mended[i] - minimums[i] > mended[roomiest] - minimums[roomiest]) roomiest = i;
        }
        const long long room = mended[roomiest] - minimums[roomiest];
        const long long taken = qMin(room, missing);
        mended[roomiest] -= int(taken);
        missing -= taken;
    }
    return mended;
}

WindowLayout load_window_layout(const QString& path) {
    return layout_from_json(safe_load_json(path, nlohmann::json::object()));
}

void save_window_layout(const QString& path, const WindowLayout& layout) {
    safe_save_json(path, layout_to_json(layout));
}

}  // namespace tembrio
