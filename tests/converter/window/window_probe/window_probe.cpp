// brisktune-window-probe: a Qt "generic" plugin through which the window tests see a
// brisktune process they started, without any hook in the program. Qt loads it when
// QT_QPA_GENERIC_PLUGINS names its key and QT_PLUGIN_PATH its folder. Once the main
// window (the one holding the file list) is up, it writes to the file
// BRISKTUNE_WINDOW_PROBE_FILE, whenever that changes and replacing it by rename:
//   "minimised=<0|1> active=<0|1>\n"
// then the Path cell of every row of the list, in row order, each followed by a NUL
// byte (a file name may hold a newline). With BRISKTUNE_WINDOW_PROBE_AWAY set it first
// puts the window away: minimised, with a window of the probe's own in front of it.
#include <QApplication>
#include <QByteArray>
#include <QGenericPlugin>
#include <QSaveFile>
#include <QTimer>
#include <QTreeView>

namespace {

class WindowProbe : public QObject {
public:
    WindowProbe(QString target, bool putAway) : target_(std::move(target)), putAway_(putAway)
    {
        // Polling costs a few rows' reads a tick; the program has no signal to offer.
        connect(&timer_, &QTimer::timeout, this, &WindowProbe::look);
        timer_.start(25);
    }

private:
    void look()
    {
        QTreeView* list = nullptr;
        int pathColumn = -1;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* view = qobject_cast<QTreeView*>(widget);
            if (!view || !view->model())
                continue;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Path"))
                    pathColumn = c;
            if (pathColumn >= 0) {
                list = view;
                break;
            }
        }
        QWidget* window = list ? list->window() : nullptr;
        if (!window || !window->isVisible())
            return;
        if (putAway_) {
            putAway_ = false;
            window->showMinimized();
            // Never deleted: it lives as long as the program.
            auto* decoy = new QWidget;
            decoy->setWindowTitle(QStringLiteral("in front"));
            decoy->resize(120, 80);
            decoy->show();
            decoy->activateWindow();
        }
        QByteArray text = QStringLiteral("minimised=%1 active=%2\n")
                              .arg(window->isMinimized() ? 1 : 0)
                              .arg(window->isActiveWindow() ? 1 : 0)
                              .toUtf8();
        const QAbstractItemModel* model = list->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            text += model->data(model->index(r, pathColumn)).toString().toUtf8();
            text += '\0';
        }
        if (written_ && text == last_)
            return;
        QSaveFile file(target_);
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
            last_ = text;
            written_ = true;
        }
    }

    QString target_;
    bool putAway_;
    QTimer timer_;
    QByteArray last_;
    bool written_ = false;
};

}  // namespace

class WindowProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe.json")

public:
    QObject* create(const QString& key, const QString& /*parameters*/) override
    {
        const QString target = qEnvironmentVariable("BRISKTUNE_WINDOW_PROBE_FILE");
        if (key != QStringLiteral("brisktune-window-probe") || target.isEmpty())
            return nullptr;
        return new WindowProbe(target, qEnvironmentVariableIsSet("BRISKTUNE_WINDOW_PROBE_AWAY"));
    }
};

#include "window_probe.moc"
