// Renders the main window into a PNG after a search, as a user would see it.
//
//   tembrio-render-window OUTPUT.png QUERY [WIDTHxHEIGHT]
//
// QUERY is searched as if clicked in the navigation tree when it is one of the presets, else as
// if typed into the search box and confirmed with Enter. The first hit is then clicked, so the
// detail boxes show it. The search runs in the background; the picture is taken once the window
// shows its outcome. The data folder comes from APPDATA, as for the program itself. WIDTHxHEIGHT
// (e.g. 1024x600) resizes the window first; without it the window keeps its built size.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <exception>

#include "app/result_pane.h"
#include "app/search_pane.h"
#include "app/tembrio_window.h"

namespace {

QTreeWidgetItem* first_item_with_data(QTreeWidget* tree, const QString& wanted = {}) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString data = (*it)->data(0, Qt::UserRole).toString();
        if (!data.isEmpty() && (wanted.isEmpty() || data == wanted)) return *it;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: tembrio-render-window OUTPUT.png QUERY [WIDTHxHEIGHT]\n");
        return 2;
    }
    const QString output = args[1];
    const QString query = args[2];
    QSize size;
    if (args.size() == 4) {
        const QStringList parts = args[3].split(QLatin1Char('x'));
        if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
        if (!size.isValid() || size.isEmpty()) {
            std::fprintf(stderr, "not a size: %s\n", qUtf8Printable(args[3]));
            return 2;
        }
    }

    try {
        tembrio::Tembrio window;
        if (size.isValid()) window.resize(size);
        window.show();
        QApplication::processEvents();

        QEventLoop shown;
        bool finished = false;
        QObject::connect(&window, &tembrio::Tembrio::search_finished, &shown, [&] {
            finished = true;
            shown.quit();
        });
        QTimer::singleShot(60'000, &shown, &QEventLoop::quit);
        if (QTreeWidgetItem* preset =
                first_item_with_data(window.search_pane().nav_tree_widget(), query)) {
            window.search_pane().nav_tree_widget()->setCurrentItem(preset);
            window.search_pane().on_nav_item_clicked(preset, 0);
        } else {
            window.search_pane().search_box()->setText(query);
            window.search_pane().search_sound();
        }
        if (!finished) shown.exec();
        if (!finished) {
            std::fprintf(stderr, "the search did not finish within 60 s\n");
            return 2;
        }
        if (QTreeWidgetItem* hit =
                first_item_with_data(window.result_pane().result_tree_widget())) {
            window.result_pane().result_tree_widget()->setCurrentItem(hit);
            window.result_pane().update_result_info(hit, 0);
        }
        QApplication::processEvents();

        if (!window.grab().save(output, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(output));
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
