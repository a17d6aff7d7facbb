// Runs a fuzz target over files instead of under libFuzzer: every file of the folders (or the
// files) named on the command line, once each. Used by ctest to replay the seeds in any build.
#include "fuzzcheck.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(path).isDir()) {
            for (QDirIterator it(path, QDir::Files); it.hasNext();)
                files << it.next();
        } else {
            files << path;
        }
        files.sort();
        for (const QString &name : std::as_const(files)) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "[zorv] cannot read %s\n", qPrintable(name));
                return 2;
            }
            const QByteArray bytes = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++inputs;
        }
    }
    std::printf("[zorv] %d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
