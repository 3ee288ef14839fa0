// The reference for start-up and memory: a Qt program with the main window's widgets and
// nothing else: one window, the 33 keys, a text view. Given a file name, its first key shows
// that file (Windows-1251) in the view, so that memory can be compared with a section open.
#include "content/cp1251.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString fileToShow = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(592, 485);

    QFont keyFont(QStringLiteral("Arial"));
    keyFont.setPixelSize(21);
    keyFont.setBold(true);
    const QString letters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ");
    QPushButton* first = nullptr;
    for (int index = 0; index < letters.size(); ++index) {
        auto* key = new QPushButton(letters.mid(index, 1), &window);
        key->setFont(keyFont);
        key->setGeometry(16 + index % 11 * 40, 64 + index / 11 * 40, 33, 33);
        if (!first)
            first = key;
    }

    auto* view = new QPlainTextEdit(&window);
    QFont viewFont(QStringLiteral("Arial"));
    viewFont.setPixelSize(16);
    viewFont.setBold(true);
    view->setFont(viewFont);
    // Set up as the program's text view is: with a scroll bar shown only as needed, Qt lays
    // out every line of a large text, which takes memory the program's view does not spend.
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(16, 192, 561, 201);
    view->setPlainText(QString(29, u' ') + QStringLiteral("Powered by Krodek - www.example.org"));

    if (!fileToShow.isEmpty()) {
        QObject::connect(first, &QPushButton::clicked, view, [view, fileToShow] {
            QFile file(fileToShow);
            if (!file.open(QIODevice::ReadOnly))
                return;
            const QByteArray bytes = file.readAll();
            QString text(bytes.size(), Qt::Uninitialized);
            const std::string_view raw(bytes.constData(), std::size_t(bytes.size()));
            content::decodeCp1251(raw, reinterpret_cast<char16_t*>(text.data()));
            view->setPlainText(text);
        });
    }

    window.move(QGuiApplication::primaryScreen()->geometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
