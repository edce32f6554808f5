#pragma once

#include <functional>

class QString;

// Keeps the main page told whether the push connection is live, so that the page gives no
// all-clear it cannot know: the page takes itself as not connected until told otherwise, and is
// told of each change and, once loaded, of a connection already live.
class ConnectionNotice
{
public:
    // `runScript` runs a script in the main page.
    explicit ConnectionNotice(std::function<void(const QString&)> runScript);

    // The push client's word (tcpclient::live_s).
    void liveChanged(bool live);
    // The main page has loaded.
    void pageLoaded();

private:
    std::function<void(const QString&)> runScript;
    bool live = false;
    bool loaded = false;
};
