#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace tembrio {

// What the window remembers between runs. Empty members mean "as the window is built".
struct WindowLayout {
    QByteArray geometry;            // QWidget::saveGeometry
    QList<int> splitter_sizes;      // the vertical splitter: trees above, scan folders below
    QList<int> top_splitter_sizes;  // the navigation tree beside the result tree
    bool ranked_view = false;
    bool prehear = false;
    bool instant_search = true;  // "即时搜索": on unless the file says off

    bool operator==(const WindowLayout&) const = default;
};

// The layout file in the data folder: window_layout.json.
QString window_layout_file();

// The file's JSON form: {"geometry": base64 text, "splitter": [a, b], "top_splitter": [a, b],
// "ranked_view": bool, "prehear": bool, "instant_search": bool}.
nlohmann::json layout_to_json(const WindowLayout& layout);
// Reads what is sound and leaves the rest at its default: a member of the wrong type, sizes
// that are not two non-negative integers with a positive sum, geometry that is not base64.
WindowLayout layout_from_json(const nlohmann::json& value);

// Remembered pane sizes made fit for panes with the given minimum sizes: sizes that all reach
// their minimum are kept; a pane below its minimum (one dragged away, or a file edited by
// hand) is raised to it, the room taken from the other panes as far as they stay at their
// own minimum. Empty (the built layout) when the counts differ or the sum cannot hold every
// minimum.
QList<int> mended_pane_sizes(const QList<int>& sizes, const QList<int>& minimums);

// The sizes of two panes, the first of which wants `first_wanted` pixels: when it has less, the
// second gives up what it has above `second_minimum` until the first has what it wants. Sizes
// that already give the first its room, or another count of panes, are kept.
QList<int> sizes_giving_room_to_first(const QList<int>& sizes, int first_wanted,
                                      int second_minimum);

// Reads `path` tolerantly (a missing or broken file gives the defaults, silently).
WindowLayout load_window_layout(const QString& path);
// Writes `path` like every settings file (atomic replace, owner only); throws SettingsError.
void save_window_layout(const QString& path, const WindowLayout& layout);

}  // namespace tembrio
