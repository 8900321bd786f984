// Prints the MIME type the desktop's database gives each file named, one per line, as the file
// managers see it (XDG_DATA_DIRS chooses the databases).
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QMimeDatabase database;
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", database.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name().toUtf8().constData());
    return 0;
}
