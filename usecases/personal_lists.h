#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "common/path_style.h"
#include "search/scoring.h"
#include "usecases/exit_class.h"

namespace tembrio {

// The user's two lists shown in the result tree.
enum class PersonalList { favorites, recent };

// The hits of a personal list, in the list's order, each with its name and library: those of
// the index row with that path when there is one, else the file name without ".nki" and the
// parent folder's name. `missing` tells which files are gone.
struct PersonalHits {
    PersonalList list = PersonalList::favorites;
    std::vector<ScoredResult> hits;
    std::vector<bool> missing;
};

// Never throws: an index that cannot be read names nothing. A row belongs to a kept path when
// their found-path keys (found_path_key, in `style`) are equal.
PersonalHits personal_hits(PersonalList list, const QStringList& paths, const QString& db_path,
                           PathStyle style = host_path_style());

// The name a personal list is shown under: "收藏" or "最近加载".
QString personal_list_name(PersonalList list);

// A personal list as the window's tree and tembrio-cli show it: its hits, the tree's header
// ("收藏（3）") and the status line ("收藏：3 个音色").
struct PersonalListReport {
    PersonalHits hits;
    QStringList favorites;  // the starred paths, for the marks of the items
    QString header;
    QString status;
    ExitClass exit_class = ExitClass::ok;
};
// Reads the user's lists from `favorites_file` and names `list`'s hits from the index at
// `db_path` (an empty path: by their files alone). Never throws.
PersonalListReport personal_list_report(PersonalList list, const QString& favorites_file,
                                        const QString& db_path);

// Starring and unstarring an instrument, as the window's menu and `tembrio-cli favorites` do.
struct FavoriteReport {
    enum class Kind {
        starred,
        unstarred,
        already_starred,
        not_starred,
        file_missing,
        not_an_instrument,  // a file, but not named .nki: never starred
        failed,
    };
    Kind kind = Kind::starred;
    QString status;  // e.g. "已收藏：{shown}"; for a failure "保存收藏失败：{reason}"
    ExitClass exit_class = ExitClass::ok;
};
// A path as the personal lists keep it: absolute and clean, ".." above the root being the root
// ("/../../etc/passwd" is "/etc/passwd"), so that it names the same file from any working folder.
QString personal_kept_path(const QString& path);
// `path` is kept absolute and clean (personal_kept_path); `shown` names the
// instrument in the status. Only an existing .nki file is starred.
FavoriteReport star_instrument(const QString& path, const QString& shown);
FavoriteReport unstar_instrument(const QString& path, const QString& shown);
// Unstars a starred instrument, stars any other (the file need not be there: a favourite whose
// file is gone can still be unstarred).
FavoriteReport toggle_favorite(const QString& path, const QString& shown);

}  // namespace tembrio
