// brisktune-list-probe: a Qt "generic" plugin that lets a test see the file list of a
// brisktune it started (the packaged one included) without any hook in the program.
// Qt loads it into the program when QT_QPA_GENERIC_PLUGINS names its key and
// QT_PLUGIN_PATH its folder. From then on it writes the Path column of the program's
// list views to the file BRISKTUNE_LIST_PROBE_FILE, one path a line in row order,
// whenever that changes; the file appears (empty for an empty list) once the window
// is up. It is replaced by rename, so a reader never sees half of it.
#include <QApplication>
#include <QByteArray>
#include <QGenericPlugin>
#include <QSaveFile>
#include <QTimer>
#include <QTreeView>

namespace {

class ListProbe : public QObject {
public:
    explicit ListProbe(QString target) : target_(std::move(target))
    {
        // Polling costs a few rows' reads a tick; the program has no signal to offer.
        connect(&timer_, &QTimer::timeout, this, &ListProbe::look);
        timer_.start(25);
    }

private:
    void look()
    {
        bool anyList = false;
        QByteArray text;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* view = qobject_cast<QTreeView*>(widget);
            if (!view || !view->model())
                continue;
            const QAbstractItemModel* model = view->model();
            int pathColumn = -1;
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Path"))
                    pathColumn = c;
            if (pathColumn < 0)
                continue;
            anyList = true;
            for (int r = 0; r < model->rowCount(); ++r)
                text += model->data(model->index(r, pathColumn)).toString().toUtf8() + '\n';
        }
        if (!anyList || (written_ && text == last_))
            return;
        QSaveFile file(target_);
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
            last_ = text;
            written_ = true;
        }
    }

    QString target_;
    QTimer timer_;
    QByteArray last_;
    bool written_ = false;
};

}  // namespace

class ListProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "list_probe.json")

public:
    QObject* create(const QString& key, const QString& /*parameters*/) override
    {
        const QString target = qEnvironmentVariable("BRISKTUNE_LIST_PROBE_FILE");
        if (key != QStringLiteral("brisktune-list-probe") || target.isEmpty())
            return nullptr;
        return new ListProbe(target);
    }
};

#include "list_probe.moc"
