// A window that drags one file, as a file manager would, for the runs in a real X server:
//     test_drag_source FILE
// A press of the left button on it starts the drag of FILE's address (text/uri-list); the
// drop's target decides what follows. The window is titled "Drag source".
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource : public QLabel {
  public:
    explicit DragSource(const QString& path) : path_(path) {
        setWindowTitle(QStringLiteral("Drag source"));
        setText(QFileInfo(path).fileName());
        setAlignment(Qt::AlignCenter);
        setFixedSize(96, 96);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path_)});
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

  private:
    QString path_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    DragSource source(QFileInfo(args[1]).absoluteFilePath());
    source.move(0, 0);
    source.show();
    return app.exec();
}
