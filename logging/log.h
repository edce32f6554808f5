#pragma once

#include <QString>

#include <memory>

namespace log4cxx {
class Logger;
}

namespace logging {

// Configures logging once from a log4j-style properties file (log4qt.properties in the
// application directory). A missing or broken file is left to the library, which then goes on
// with its own defaults. Before reading the file, the variable NIMBRA_LOG_DIR is set to the
// user's data folder for nimbra (unless already set) so the file can place its log there.
void configure(const QString& propertiesFile);

// The folder the shipped configuration writes its log into.
QString defaultLogDirectory();

// `text` with every control character (C0, DEL, C1, U+2028, U+2029) written as an escape, so
// that one call always gives one record and no text can forge another.
QString escapeControlCharacters(const QString& text);

// A named logger ("Error" in nimbra, "Update" in the updater). Texts pass as UTF-8.
class Logger
{
public:
    explicit Logger(const QString& name);

    void error(const QString& text) const;
    void info(const QString& text) const;
    void debug(const QString& text) const;

    bool isErrorEnabled() const;

private:
    std::shared_ptr<log4cxx::Logger> logger;
};

} // namespace logging
