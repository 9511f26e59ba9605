#include "app/suggestion_popup.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "search/suggestions.h"

namespace tembrio {

namespace {

// The list is a window of its own (a popup without parent), which the main window's style
// sheet does not reach: it gets the same colours here, with rows closer together than the
// trees' so that ten suggestions stay short.
const char* const SUGGESTION_LIST_STYLE = R"(
QListView {
    background-color: #3a3f45;
    color: #eef1f4;
    border: 1px solid #5fa8cc;
    font-size: 13px;
    padding: 2px;
}
QListView::item {
    padding: 2px 6px;
}
QListView::item:selected {
    background-color: #616873;
    color: #ffffff;
}
)";

// The list's width: its longest text and a margin, at least the narrowest useful list and at
// most the room beside the results (the navigation tree's width is no less than 280 pixels).
constexpr int NARROWEST_LIST = 160;
constexpr int WIDEST_LIST = 280;

}  // namespace

SuggestionPopup::SuggestionPopup(QLineEdit* box, DictionaryLoader load, QObject* parent)
    : QObject(parent), box_(box), load_(std::move(load)) {
    model_ = new QStringListModel(this);
    completer_ = new QCompleter(model_, this);
    // The list shows what suggest() gave, as it gave it: the completer filters nothing and
    // never writes into the box by itself.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(MAX_SUGGESTIONS);
    completer_->setWidget(box_);
    completer_->popup()->setObjectName(QStringLiteral("suggestion_list"));
    completer_->popup()->setStyleSheet(QString::fromLatin1(SUGGESTION_LIST_STYLE));
    // Installed after the completer's own filter, so this one sees the list's keys first.
    completer_->popup()->installEventFilter(this);
    // A click on a suggestion.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& text) { take(text); });
    // Only the user's edits: setText (a preset, a taken suggestion) opens nothing.
    connect(box_, &QLineEdit::textEdited, this, [this](const QString& text) { show_for(text); });
}

SuggestionPopup::~SuggestionPopup() = default;

void SuggestionPopup::set_dictionary(std::shared_ptr<const TermDictionary> dictionary) {
    dictionary_ = std::move(dictionary);
}

void SuggestionPopup::show_for(const QString& text) {
    if (!dictionary_) {
        // The first suggestions wait for the dictionary, which is read off the GUI thread.
        waiting_text_ = text;
        start_loading();
        return;
    }
    QStringList texts;
    for (const Suggestion& s : suggest(text, *dictionary_)) texts.append(s.text);
    model_->setStringList(texts);
    if (texts.isEmpty()) {
        hide();
        return;
    }
    // A compact list at the left edge of the box, over the navigation tree: the results and
    // the current hit stay in view.
    QAbstractItemView* list = completer_->popup();
    list->ensurePolished();
    int widest = 0;
    for (const QString& t : texts) widest = qMax(widest, list->fontMetrics().horizontalAdvance(t));
    const int width = qBound(NARROWEST_LIST, widest + 40, qMin(WIDEST_LIST, box_->width()));
    completer_->complete(QRect(0, 0, width, box_->height()));
    // Nothing is chosen until Up or Down: Enter searches what was typed.
    completer_->popup()->setCurrentIndex(QModelIndex());
}

void SuggestionPopup::start_loading() {
    if (loading_ != nullptr || !load_) return;
    loading_ = new QFutureWatcher<std::shared_ptr<const TermDictionary>>(this);
    connect(loading_, &QFutureWatcherBase::finished, this, [this] {
        std::shared_ptr<const TermDictionary> loaded = loading_->result();
        loading_->deleteLater();
        loading_ = nullptr;
        if (!dictionary_) dictionary_ = std::move(loaded);
        // Shown only when the box still holds what was typed meanwhile.
        const QString text = std::exchange(waiting_text_, QString());
        if (dictionary_ && box_->hasFocus() && box_->text() == text) show_for(text);
    });
    loading_->setFuture(QtConcurrent::run(load_));
}

void SuggestionPopup::hide() {
    waiting_text_.clear();
    completer_->popup()->hide();
}

bool SuggestionPopup::visible() const { return completer_->popup()->isVisible(); }

QStringList SuggestionPopup::texts() const { return model_->stringList(); }

QAbstractItemView* SuggestionPopup::list() const { return completer_->popup(); }

void SuggestionPopup::take(const QString& text) {
    hide();
    box_->setText(text);
    Q_EMIT taken(text);
}

bool SuggestionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched != completer_->popup() || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    const QModelIndex chosen = completer_->popup()->currentIndex();
    if (!chosen.isValid()) return false;  // the box searches what was typed
    take(chosen.data().toString());
    return true;
}

}  // namespace tembrio
