#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "search/dictionary.h"

class QAbstractItemView;
class QCompleter;
class QLineEdit;
class QStringListModel;

template <typename T>
class QFutureWatcher;

namespace tembrio {

// The completion list under the search box: the presets and dictionary keys that fit what was
// typed (suggest()), best first. It opens when the user edits the box's text (an input
// method's uncommitted text is not part of it, so that never opens it) and closes when nothing
// fits. Up and Down choose; Enter or a click takes the chosen suggestion (`taken`); Enter with
// none chosen is left to the box, which searches what was typed; Esc closes.
class SuggestionPopup : public QObject {
    Q_OBJECT

public:
    using DictionaryLoader = std::function<std::shared_ptr<const TermDictionary>()>;

    // `load` makes the dictionary on a worker thread the first time suggestions are wanted
    // before set_dictionary gave one.
    SuggestionPopup(QLineEdit* box, DictionaryLoader load, QObject* parent);
    ~SuggestionPopup() override;

    // The dictionary suggestions are made from (the one the searches use).
    void set_dictionary(std::shared_ptr<const TermDictionary> dictionary);
    // Lists the suggestions for `text` under the box, or closes when none fits.
    void show_for(const QString& text);
    void hide();

    bool visible() const;
    // The texts listed, best first.
    QStringList texts() const;
    // The list itself (it takes the keys while it is open).
    QAbstractItemView* list() const;

Q_SIGNALS:
    // A suggestion was taken: the box shows it, and it is to be searched.
    void taken(const QString& text);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void take(const QString& text);
    void start_loading();

    QLineEdit* box_ = nullptr;
    DictionaryLoader load_;
    QStringListModel* model_ = nullptr;
    QCompleter* completer_ = nullptr;
    std::shared_ptr<const TermDictionary> dictionary_;
    QFutureWatcher<std::shared_ptr<const TermDictionary>>* loading_ = nullptr;
    QString waiting_text_;  // edited while the dictionary was loading
};

}  // namespace tembrio
