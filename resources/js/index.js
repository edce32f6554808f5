/* The main page's start and the functions native code calls. Native code drives the page through
 * the w_ functions at the end of this file; the bridge is touched only once it has called one of
 * them. The page's state lives in pagestate.js, its drawing in render.js and its pop-ups and
 * dialogs in dialogs.js. */

var indexPage = (function () {
    'use strict';
    var n = nimbra;
    var s = pageState;
    var r = pageRender;
    var d = pageDialogs;

    var REFRESH_CHECK_MS = 10 * 60 * 1000;

    var started = false;

    function wire() {
        function on(id, handler) {
            var node = n.byId(id);
            if (node) {
                node.onclick = function (event) {
                    event.stopPropagation();
                    handler();
                };
            }
        }
        on('btn-close', function () { n.call('close', [], null); });
        on('btn-min', function () { n.call('minimize', [], null); });
        on('btn-menu', function () { d.openPopup('popup-menu'); });
        on('btn-share', function () { d.openPopup('popup-share'); });
        on('btn-dnd', d.showDoNotDisturb);
        on('btn-kinds', d.showKinds);
        on('menu-kinds', d.showKinds);
        on('menu-dnd', d.showDoNotDisturb);
        on('menu-debug', d.showDebug);
        on('share-1', function () { d.share(1); });
        on('share-2', function () { d.share(2); });
        on('btn-debug-end', s.endPreview);
        on('btn-add', d.openAdd);
        var warnings = n.byId('warnings');
        if (warnings) {
            warnings.onclick = r.warningClicked;
        }
        var scroller = n.byId('warnings-scroll');
        if (scroller) {
            scroller.onscroll = function () {
                r.warningsScrolled(scroller.scrollTop);
            };
        }
        var search = n.byId('add-search');
        if (search) {
            search.oninput = d.renderSearch;
            search.onkeyup = d.renderSearch;
        }
        var popups = ['popup-add', 'popup-menu', 'popup-share'];
        for (var i = 0; i < popups.length; ++i) {
            var popup = n.byId(popups[i]);
            if (popup) {
                popup.onclick = function (event) { event.stopPropagation(); };
            }
        }
        document.onclick = d.clickedOutside;
        document.onkeydown = function (event) {
            if (event.keyCode === 27) {
                d.escape();
            }
        };
    }

    function start() {
        if (started) {
            return;
        }
        started = true;
        s.load();
        r.renderAll();
        r.renderWarnings();
        s.announceCurrent();
        window.setInterval(s.refreshStale, REFRESH_CHECK_MS);
    }

    /* Runs `intake` after the page's start. */
    function afterStart(intake) {
        return function (argument) {
            start();
            intake(argument);
        };
    }

    s.setView({
        status: r.setStatus,
        notice: r.notice,
        placesChanged: r.renderAll,
        selectionChanged: r.renderSelection,
        currentChanged: r.renderCurrent,
        placeWeatherChanged: r.renderPlace,
        warningListed: r.warningListed,
        warningUnlisted: r.warningUnlisted,
        holdWarnings: r.holdWarnings,
        warningCancelled: d.dropWarningDialogs,
        catalogueArrived: d.catalogueArrived,
        connectionChanged: r.connectionChanged
    });
    wire();

    return {
        initInfos: afterStart(s.takeInfos),
        initDoNotDisturb: afterStart(function () {
            s.readDoNotDisturb();
            r.renderDoNotDisturb();
        }),
        emergencyNew: afterStart(s.takeWarningQueue),
        emergencyCancel: afterStart(s.takeCancellation),
        subscribeEmergencySuccess: afterStart(s.takeKindsReply),
        weatherNew: afterStart(s.takeWeatherQueue),
        weatherDebug: afterStart(s.takePreview),
        subscribeSuccess: afterStart(s.takeSubscribed),
        desubscribeSuccess: afterStart(s.takeUnsubscribed),
        next: afterStart(function () { s.step(1); }),
        prev: afterStart(function () { s.step(-1); }),
        connection: afterStart(s.setConnected),
        refreshStale: s.refreshStale,
        mayRemind: function (id) { return s.mayRemind(n.text(id)); },
        alert: function (message) { d.showMessage('消息', n.text(message)); }
    };
}());

function w_init_infos() { indexPage.initInfos(); }
function initDoNotDisturb() { indexPage.initDoNotDisturb(); }
function w_emergency_new() { indexPage.emergencyNew(); }
function w_emergency_cancel(text) { indexPage.emergencyCancel(text); }
function w_subscribeEmergency_success(text) { indexPage.subscribeEmergencySuccess(text); }
function w_weather_new() { indexPage.weatherNew(); }
function w_weather_debug(text) { indexPage.weatherDebug(text); }
function w_subscribe_success(text) { indexPage.subscribeSuccess(text); }
function w_desubscribe_success(list) { indexPage.desubscribeSuccess(list); }
function w_connection(connected) { indexPage.connection(connected); }
function w_alarm_may_remind(id) { return indexPage.mayRemind(id); }
function toNext() { indexPage.next(); }
function toPrev() { indexPage.prev(); }
/* The page's alert: a dialog inside the page, reported to native code as modal. */
function alert(message) { indexPage.alert(message); }
