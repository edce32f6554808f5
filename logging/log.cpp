/*
 * Wraps log4cxx behind a small logger. configure points the log folder variable at a private data
 * folder before the library reads its properties; each Logger method checks the level, escapes
 * control characters and passes the text as a wide string.
 */
#include "log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <log4cxx/logger.h>
#include <log4cxx/propertyconfigurator.h>

namespace logging {

QString defaultLogDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/nimbra");
}

void configure(const QString& propertiesFile)
{
    if (qEnvironmentVariableIsEmpty("NIMBRA_LOG_DIR")) {
        const QString dir = defaultLogDirectory();
        QDir().mkpath(dir);
        // Limits the folder to its owner; this runs on every start where the variable is unset.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("NIMBRA_LOG_DIR", QFile::encodeName(dir));
    }
    log4cxx::PropertyConfigurator::configure(log4cxx::File(propertiesFile.toStdWString()));
}

QString escapeControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n') {
            out += QLatin1String("\\n");
        } else if (u == '\r') {
            out += QLatin1String("\\r");
        } else if (u == '\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
// log4cxx reads narrow strings in the charset of the C locale, which turns every
// non-ASCII character into '?' when the user runs without a UTF-8 locale. Wide
// strings are taken as Unicode whatever the locale says.
std::wstring recordText(const QString& text)
{
    return escapeControlCharacters(text).toStdWString();
}
} // namespace

Logger::Logger(const QString& name)
    : logger(log4cxx::Logger::getLogger(name.toStdWString()))
{ }

void Logger::error(const QString& text) const
{
    // forcedLog skips the level check, so this check keeps a disabled level out and spares the
    // escaping.
    if (logger->isErrorEnabled())
        logger->forcedLog(log4cxx::Level::getError(), recordText(text));
}

void Logger::info(const QString& text) const
{
    if (logger->isInfoEnabled())
        logger->forcedLog(log4cxx::Level::getInfo(), recordText(text));
}

void Logger::debug(const QString& text) const
{
    if (logger->isDebugEnabled())
        logger->forcedLog(log4cxx::Level::getDebug(), recordText(text));
}

bool Logger::isErrorEnabled() const
{
    return logger->isErrorEnabled();
}

} // namespace logging
