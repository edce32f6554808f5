/* The main page's state and what it takes in from the server, without any DOM: the places
 * followed, the one chosen, the warnings in force in list order, the catalogue and the
 * do-not-disturb settings, and the requests that follow from them. The page keeps its data in
 * the bridge's caches, so a reload shows the same state. What the user sees follows through the
 * view that index.js sets (setView); until then every change goes unseen. */

var pageState = (function () {
    'use strict';
    var n = nimbra;

    var state = {
        ready: false, // the catalogue has arrived: requests may go to the server
        catalogue: { areas: [], emergencies: [] },
        places: [], // {areaid, name, lat, lng}
        current: '',
        kinds: null, // the warning kinds chosen; null: every kind
        warnings: n.table(), // id -> warning in force (see listing)
        warningOrder: [], // the warnings in force in list order (see listedBefore)
        pendingAdd: '',
        kindsPending: false,
        preview: null, // a weather debug reply shown in place of the current weather
        dndAll: false,
        dndMode: n.parseMode(''),
        // the push connection is live (its log-in answered); until then and after it is lost,
        // nothing the page holds is known to be current
        connected: false
    };

    /* What the page shows of the state; each is told after the change it names. */
    function nothing() {}
    var view = {
        status: nothing, // (message) the connection status line
        notice: nothing, // (message) a short notice
        placesChanged: nothing, // the place list, the current place and do-not-disturb
        selectionChanged: nothing, // the place chosen
        currentChanged: nothing, // the current weather or its preview
        placeWeatherChanged: nothing, // (place) the cached weather of one place
        warningListed: nothing, // (warning, the warning listed after it or null)
        warningUnlisted: nothing, // (id)
        holdWarnings: nothing, // (true) before a run of warning changes, (false) after it
        warningCancelled: nothing, // (id) after its windows were told to close
        catalogueArrived: nothing,
        connectionChanged: nothing // whether the page hears the server
    };

    function setView(handlers) {
        for (var name in view) {
            if (n.owns(view, name) && typeof handlers[name] === 'function') {
                view[name] = handlers[name];
            }
        }
    }

    function log(message) {
        n.call('logerror', ['index page: ' + message], null);
    }

    /* ---------------------------------------------------------------- state and caches */

    function loadPageState() {
        var o = n.parseObject(n.callText('getTovaliCache')) || {};
        state.current = n.text(o.current);
        state.kinds = null;
        if (o.kinds instanceof Array) {
            state.kinds = [];
            for (var i = 0; i < o.kinds.length; ++i) {
                if (typeof o.kinds[i] === 'string') {
                    state.kinds.push(o.kinds[i]);
                }
            }
        }
    }

    function savePageState() {
        var o = { current: state.current };
        if (state.kinds) {
            o.kinds = state.kinds;
        }
        n.call('setTovaliCache', [JSON.stringify(o)], null);
    }

    function findPlace(areaid) {
        for (var i = 0; i < state.places.length; ++i) {
            if (state.places[i].areaid === areaid) {
                return state.places[i];
            }
        }
        return null;
    }

    function currentPlace() {
        return findPlace(state.current);
    }

    /* The places from the stored subscription list, in its order. */
    function loadPlaces() {
        var texts = n.callList('getSubscribies');
        var places = [];
        state.places = places;
        for (var i = 0; i < texts.length; ++i) {
            var p = n.parsePlace(texts[i]);
            if (p && !findPlace(p.areaid)) {
                places.push(p);
            }
        }
        ensureCurrent();
    }

    function ensureCurrent() {
        if (!currentPlace()) {
            state.current = state.places.length ? state.places[0].areaid : '';
        }
    }

    /* What the page keeps of a warning in force: what its list entry shows and the order rule
     * reads. The rest, its text above all, stays in the bridge's cache, where the detail reads it. */
    function listing(w) {
        return { id: w.id, areaid: w.areaid, name: w.name, kind: w.kind, level: w.level, title: w.title, issued: w.issued };
    }

    /* The warnings in force from the bridge's cache, in list order. */
    function loadWarnings() {
        state.warnings = n.table();
        state.warningOrder = [];
        var texts = n.callList('getEmergencyCacheAll');
        for (var i = 0; i < texts.length; ++i) {
            var w = n.parseWarning(texts[i]);
            if (w && !w.cancel) {
                state.warnings.set(w.id, listing(w));
            }
        }
        var ids = state.warnings.keys();
        for (i = 0; i < ids.length; ++i) {
            state.warningOrder.push(state.warnings.get(ids[i]));
        }
        state.warningOrder.sort(function (a, b) {
            return listedBefore(a, b) ? -1 : listedBefore(b, a) ? 1 : 0;
        });
    }

    function readDoNotDisturb() {
        state.dndAll = n.call('getDoNotDisturbAll', [], false) === true;
        state.dndMode = n.parseMode(n.callText('getDoNotDisturbMode'));
    }

    function saveDoNotDisturb(mode, all) {
        state.dndMode = n.parseMode(n.modeText(mode));
        state.dndAll = all;
        n.call('setDoNotDisturbMode', [n.modeText(state.dndMode)], null);
        n.call('setDoNotDisturbAll', [state.dndAll], null);
    }

    /* The cached weather of `place`, parsed; null when there is none. */
    function cachedWeather(place) {
        if (!place) {
            return null;
        }
        var w = n.parseObject(n.callText('getWeatherCache', [place.areaid, place.lat, place.lng]));
        return w && n.text(w.areaid) === place.areaid ? w : null;
    }

    /* ---------------------------------------------------------------- reading the weather */

    /* The seven days from the bridge as {month, day, weekday}. */
    function dayList() {
        var texts = n.callList('getDayNameList');
        var days = [];
        for (var i = 0; i < texts.length && days.length < 7; ++i) {
            var m = /^(\d{2}),(\d{2}),(\d{2})$/.exec(texts[i]);
            if (m) {
                days.push({ month: parseInt(m[1], 10), day: parseInt(m[2], 10), weekday: parseInt(m[3], 10) });
            }
        }
        return days;
    }

    /* The forecast entry of `w` for month `m` and day `d`; null when there is none. */
    function forecastFor(w, m, d) {
        var days = w && w.forecast instanceof Array ? w.forecast : [];
        for (var i = 0; i < days.length; ++i) {
            var f = days[i];
            var match = f && /^\d{4}-(\d{2})-(\d{2})$/.exec(n.text(f.date));
            if (match && parseInt(match[1], 10) === m && parseInt(match[2], 10) === d) {
                return f;
            }
        }
        return null;
    }

    function range(f) {
        var low = f ? n.temperature(f.low) : '';
        var high = f ? n.temperature(f.high) : '';
        return low && high ? low + '~' + high + '°C' : '--';
    }

    function weatherSummary(place, w) {
        var t = n.temperature(w.t);
        return (n.text(w.name) || place.name) + ' ' + (n.text(w.text) || n.weatherName(w.icon)) + (t ? ' ' + t + '℃' : '');
    }

    /* ---------------------------------------------------------------- the connection's word */

    var OFFLINE = '未连接到服务器';

    /* What the warning list says when it holds no warning: an all-clear only while the page
     * hears the server. */
    function noWarningsText() {
        return state.connected ? '当前没有生效的气象预警' : OFFLINE + '，无法获取预警信息';
    }

    /* The tray's tooltip for `place` with its weather `w` (either may be null); '' when there is
     * nothing to say. */
    function trayToolTip(place, w) {
        var summary = place && w ? weatherSummary(place, w) : '';
        if (state.connected) {
            return summary;
        }
        return summary ? OFFLINE + '\n' + summary : OFFLINE;
    }

    /* The line that tells when the weather `w` was last brought: its time and, when it is old,
     * its age; while the page does not hear the server, "更新于" and the time, so that old weather
     * does not pass for the present. */
    function updatedLine(w) {
        var stamp = n.text(w && w.updated);
        if (!stamp) {
            return state.connected ? '' : OFFLINE;
        }
        var hours = n.call('getTimeSpan', [stamp], 0);
        var age = hours >= 2 ? '（' + hours + '小时前）' : '';
        if (!state.connected) {
            return '更新于 ' + n.shortTime(stamp) + age + '，' + OFFLINE;
        }
        return n.shortTime(stamp) + ' 更新' + age;
    }

    /* The push connection became live (`connected`) or was lost. */
    function setConnected(connected) {
        connected = connected === true;
        if (state.connected === connected) {
            return;
        }
        state.connected = connected;
        view.connectionChanged();
        announceCurrent(true);
    }

    /* ---------------------------------------------------------------- requests */

    function requestWeather(place) {
        if (!state.ready || !place) {
            return;
        }
        n.call('weather', [place.areaid, place.lat, place.lng], null);
        n.call('setPerTimeCache', [place.areaid, place.lat, place.lng, n.nowText()], null);
    }

    /* Asks again for every place whose weather was last asked for an hour ago or more. */
    function refreshStale() {
        for (var i = 0; i < state.places.length; ++i) {
            var p = state.places[i];
            var last = n.callText('getPerTimeCache', [p.areaid, p.lat, p.lng]);
            var hours = last ? n.call('getTimeSpan', [last], 0) : 1;
            if (hours >= 1 || hours < 0) {
                requestWeather(p);
            }
        }
    }

    function allKinds() {
        var codes = [];
        var kinds = state.catalogue.emergencies;
        for (var i = 0; i < kinds.length; ++i) {
            codes.push(kinds[i].code);
        }
        if (!codes.length) {
            for (var code in n.KIND_NAMES) {
                if (n.owns(n.KIND_NAMES, code)) {
                    codes.push(code);
                }
            }
        }
        return codes;
    }

    function chosenKinds() {
        return state.kinds ? state.kinds.slice(0) : allKinds();
    }

    function sendWarningSubscription() {
        if (!state.ready) {
            return;
        }
        var areas = [];
        for (var i = 0; i < state.places.length; ++i) {
            areas.push(state.places[i].areaid);
        }
        n.call('subscribeEmergency', [JSON.stringify(areas), JSON.stringify(chosenKinds())], null);
    }

    /* Subscribes the warning kinds `codes`; every kind when `codes` holds all `offered`. */
    function chooseKinds(codes, offered) {
        state.kinds = codes.length === offered ? null : codes;
        savePageState();
        state.kindsPending = true;
        sendWarningSubscription();
    }

    /* Asks the server to follow `area`; its reply makes it the current place. */
    function addPlace(area) {
        state.pendingAdd = area.areaid;
        n.call('subscribe', [area.areaid, area.lat, area.lng], null);
    }

    /* Tells the tray icon and the float window about the place shown. The tray is told of a
     * place without weather only while the page does not hear the server, or (`connectionTurned`)
     * when that has just changed, so that its tooltip says so or stops saying so. */
    function announceCurrent(connectionTurned) {
        var place = currentPlace();
        var w = cachedWeather(place);
        if (w || !state.connected || connectionTurned === true) {
            var period = n.callText('getPeriorTime');
            n.call('weatherTrayIconChange', [n.weatherIcon('tray_icon', period, w ? w.icon : '99'), trayToolTip(place, w)], null);
        }
        if (!place) {
            // No place is followed: the float window shows none either.
            n.call('weather_change', ['', 0, 0], null);
            return;
        }
        n.call('weather_change', [place.areaid, place.lat, place.lng], null);
    }

    /* ---------------------------------------------------------------- the place chosen */

    function select(areaid) {
        if (!findPlace(areaid)) {
            return;
        }
        state.current = areaid;
        state.preview = null;
        savePageState();
        view.selectionChanged();
        announceCurrent();
        if (!cachedWeather(currentPlace())) {
            requestWeather(currentPlace());
        }
    }

    function step(delta) {
        if (!state.places.length) {
            return;
        }
        var index = 0;
        for (var i = 0; i < state.places.length; ++i) {
            if (state.places[i].areaid === state.current) {
                index = i;
            }
        }
        var next = (index + delta + state.places.length) % state.places.length;
        select(state.places[next].areaid);
    }

    function endPreview() {
        state.preview = null;
        view.currentChanged();
    }

    /* ---------------------------------------------------------------- warnings in force */

    /* The list's order: the most severe first, then the most recently issued, then by id. */
    function listedBefore(a, b) {
        if (a.level !== b.level) {
            return a.level > b.level;
        }
        if (a.issued !== b.issued) {
            return a.issued > b.issued;
        }
        return a.id < b.id;
    }

    /* The position in state.warningOrder where `w` stands or would stand. */
    function warningPosition(w) {
        var low = 0;
        var high = state.warningOrder.length;
        while (low < high) {
            var middle = (low + high) >> 1;
            if (listedBefore(state.warningOrder[middle], w)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

    /* Lists `w`, replacing the warning it updates; the others stay where they are. */
    function listWarning(w) {
        unlistWarning(w.id);
        var at = warningPosition(w);
        var following = state.warningOrder[at];
        state.warningOrder.splice(at, 0, w);
        state.warnings.set(w.id, w);
        view.warningListed(w, following || null);
    }

    function unlistWarning(id) {
        var w = state.warnings.get(id);
        if (!w) {
            return;
        }
        var at = warningPosition(w);
        if (state.warningOrder[at] === w) {
            state.warningOrder.splice(at, 1);
        }
        state.warnings.remove(id);
        view.warningUnlisted(id);
    }

    function cancel(id) {
        n.call('remEmergencyCache', [id], null);
        unlistWarning(id);
        n.call('alarm_close', [id, false], null);
        n.call('alarm_center_close', [id, false], null);
        view.warningCancelled(id);
    }

    /* Warnings of places no longer followed are no longer in force for the user: the server sends
     * neither updates nor cancellations for them any more. `gone` is a table of area ids. */
    function dropWarningsOf(gone) {
        var ids = [];
        var held = state.warnings.keys();
        for (var i = 0; i < held.length; ++i) {
            if (!state.places.length || gone.has(state.warnings.get(held[i]).areaid)) {
                ids.push(held[i]);
            }
        }
        for (i = 0; i < ids.length; ++i) {
            cancel(ids[i]);
        }
    }

    /* ---------------------------------------------------------------- server intake */

    function readCatalogue(o) {
        var areas = [];
        var list = o.areas instanceof Array ? o.areas : [];
        for (var i = 0; i < list.length; ++i) {
            var p = n.parsePlace(list[i]);
            if (p) {
                p.province = n.text(list[i].province);
                areas.push(p);
            }
        }
        var kinds = [];
        list = o.emergencies instanceof Array ? o.emergencies : [];
        for (i = 0; i < list.length; ++i) {
            var k = list[i];
            if (k && typeof k === 'object' && n.text(k.code)) {
                kinds.push({ code: n.text(k.code), name: n.text(k.name) || n.kindName(k.code) || n.text(k.code) });
            }
        }
        return { areas: areas, emergencies: kinds };
    }

    /* The initialisation data: the catalogue, then the weather and warnings of every place. */
    function takeInfos() {
        var infos = n.callText('infos');
        if (!infos) {
            // infos() has asked the server; native code calls w_init_infos again on the answer.
            view.status('正在获取城市列表…');
            return;
        }
        var o = n.parseObject(infos);
        if (!o) {
            view.status('服务器数据有误');
            log('unreadable initialisation data');
            return;
        }
        state.catalogue = readCatalogue(o);
        state.ready = true;
        view.status('');
        loadPlaces();
        savePageState();
        view.placesChanged();
        for (var i = 0; i < state.places.length; ++i) {
            requestWeather(state.places[i]);
        }
        sendWarningSubscription();
        view.catalogueArrived();
    }

    /* Takes every text waiting in the bridge queue that `slot` reads, oldest first, with `take`.
     * One notice from native code may stand for a whole run of texts, and the queue hands out
     * the newest first: all of them are taken before any is handled, so none is left behind
     * to be handled after a newer one. */
    function drain(slot, take) {
        var texts = [];
        for (var t = n.callText(slot); t; t = n.callText(slot)) {
            texts.push(t);
        }
        for (var i = texts.length - 1; i >= 0; --i) {
            take(texts[i]);
        }
    }

    function takeWeather(source) {
        var o = n.parseObject(source);
        var areaid = o ? n.text(o.areaid) : '';
        if (!areaid) {
            log('unreadable weather text');
            return;
        }
        var place = findPlace(areaid);
        var lat = place ? place.lat : o.lat;
        var lng = place ? place.lng : o.lng;
        if (typeof lat !== 'number' || typeof lng !== 'number') {
            log('weather text without a place');
            return;
        }
        n.call('setWeatherCache', [areaid, lat, lng, source], null);
        if (place && areaid === state.current) {
            state.preview = null;
            view.currentChanged();
            announceCurrent();
        }
        if (place) {
            view.placeWeatherChanged(place);
        }
    }

    /* Takes the weather texts waiting in the bridge queue. Of several texts for one place (the
     * same area id and position) only the newest is taken: the cache, the lists and the float
     * window keep one text per place, and the older texts would only be replaced at once. */
    function takeWeatherQueue() {
        var texts = [];
        drain('getWeather', function (source) { texts.push(source); });
        var keys = [];
        var newest = {};
        for (var i = 0; i < texts.length; ++i) {
            var o = n.parseObject(texts[i]);
            // The prefix keeps every key an ordinary one, whatever the area id.
            keys.push(o ? 'w' + JSON.stringify([n.text(o.areaid), o.lat, o.lng]) : '');
            if (keys[i]) {
                newest[keys[i]] = i;
            }
        }
        for (i = 0; i < texts.length; ++i) {
            if (!keys[i] || newest[keys[i]] === i) {
                takeWeather(texts[i]);
            }
        }
    }

    /* A weather debug reply: shown in place of the current place's weather. */
    function takePreview(source) {
        var o = n.parseObject(source);
        if (!o || n.text(o.areaid) !== state.current || !currentPlace()) {
            return;
        }
        state.preview = o;
        view.currentChanged();
    }

    /* A text of the warning queue as an entry of its run: {source, warning, cancel}, `warning`
     * being the parsed warning (null when the text is unreadable). A cancellation is either a
     * text that native code queued as {"cancellation": the server's text} (a result with a
     * non-zero status) or a warning text with "cancel":true. */
    function runEntry(text) {
        var o = n.parseObject(text);
        if (o && typeof o.cancellation === 'string') {
            return { source: o.cancellation, warning: n.parseWarning(o.cancellation), cancel: true };
        }
        var w = n.warningFrom(o);
        return { source: text, warning: w, cancel: !!(w && w.cancel) };
    }

    /* Which entries of a run (as runEntry gives them, oldest first) are passed over: a warning
     * that a later entry of the same run cancels, which would only open windows to close them
     * again. True at the place of each entry passed over. */
    function passedOver(entries) {
        var cancelledLater = n.table();
        var passed = [];
        for (var i = entries.length - 1; i >= 0; --i) {
            var w = entries[i] ? entries[i].warning : null;
            passed[i] = false;
            if (!w) {
                continue;
            }
            if (entries[i].cancel) {
                cancelledLater.set(w.id, true);
            } else {
                passed[i] = cancelledLater.has(w.id);
            }
        }
        return passed;
    }

    function takeEntry(entry) {
        var w = entry.warning;
        if (!w) {
            if (!entry.cancel) {
                log('unreadable warning text');
            }
            return;
        }
        if (entry.cancel) {
            cancel(w.id);
            return;
        }
        var before = heldLevel(w.id);
        n.call('setEmergencyCache', [w.id, entry.source], null);
        listWarning(listing(w));
        // A new warning pops up, and so does one raised to a more severe level (native code
        // opens no second window for an id that has one). A warning pushed again unchanged, or
        // updated at its level or a lower one, opens nothing: its open windows show the new text.
        if (w.level > before) {
            popUp(w);
        }
    }

    /* The do-not-disturb rule with the settings and the clock read once, while a run of warnings
     * is taken in; null otherwise. */
    var popUpRuleOfRun = null;

    /* Takes the run of warnings and cancellations waiting in the bridge queue, in order,
     * passing over the warnings that the run itself cancels; the view draws the list once they
     * are all in, and the do-not-disturb settings and the clock are read once for them all. */
    function takeWarningQueue() {
        view.holdWarnings(true);
        popUpRuleOfRun = n.popUpRuleNow();
        try {
            var entries = [];
            drain('getEmergency', function (text) { entries.push(runEntry(text)); });
            var passed = passedOver(entries);
            for (var i = 0; i < entries.length; ++i) {
                if (!passed[i]) {
                    takeEntry(entries[i]);
                }
            }
        } finally {
            popUpRuleOfRun = null;
            view.holdWarnings(false);
        }
    }

    /* The level of warning `id` as the page holds it; 0 when it holds none. */
    function heldLevel(id) {
        var listed = state.warnings.get(id);
        if (listed) {
            return listed.level;
        }
        var cached = n.callText('getEmergencyCache', [id]);
        if (!cached) {
            return 0;
        }
        var w = n.parseWarning(cached);
        return w ? w.level : n.level('');
    }

    /* Asks for the toast of `w` and, for the two highest levels, its card, unless the
     * do-not-disturb rule holds them back now. */
    function popUp(w) {
        if (!(popUpRuleOfRun || n.mayPopUpNow)(w.level)) {
            return;
        }
        n.call('alarm_new', [w.id], null);
        if (w.level >= 3) {
            n.call('alarm_center', [w.id], null);
        }
    }

    /* Whether the reminder of warning `id`, put off by the user, may pop up now (true): the rule a
     * new warning of its level meets. When it may not, the milliseconds until the quiet hours that
     * hold it end, or false while only a change of the settings lets it. */
    function mayRemind(id) {
        var w = n.parseWarning(n.callText('getEmergencyCache', [id]));
        return n.reminderRuleNow(w ? w.level : n.level(''));
    }

    function takeCancellation(source) {
        var w = n.parseWarning(source);
        if (w) {
            cancel(w.id);
        }
    }

    /* The subscribe reply's place: followed, and the current place when the user added it. */
    function takeSubscribed(source) {
        var p = n.parsePlace(source);
        loadPlaces();
        if (p && !findPlace(p.areaid)) {
            state.places.push(p);
        }
        if (p && (state.pendingAdd === p.areaid || !state.current)) {
            state.pendingAdd = '';
            state.current = p.areaid;
            view.notice('已添加 ' + p.name);
        }
        ensureCurrent();
        savePageState();
        view.placesChanged();
        announceCurrent();
        if (p) {
            requestWeather(findPlace(p.areaid));
        }
        sendWarningSubscription();
    }

    /* The desubscribe reply's place or places: no longer followed, nor their warnings. */
    function takeUnsubscribed(list) {
        var items = list instanceof Array ? list : [list];
        var gone = n.table();
        for (var i = 0; i < items.length; ++i) {
            var p = n.parsePlace(n.text(items[i]));
            if (p) {
                gone.set(p.areaid, true);
            }
        }
        var before = state.current;
        loadPlaces();
        var kept = [];
        for (i = 0; i < state.places.length; ++i) {
            if (!gone.has(state.places[i].areaid)) {
                kept.push(state.places[i]);
            }
        }
        state.places = kept;
        ensureCurrent();
        savePageState();
        view.placesChanged();
        dropWarningsOf(gone);
        if (state.current !== before) {
            announceCurrent();
        }
        sendWarningSubscription();
    }

    /* The warning subscription's reply, awaited after the user chose kinds. */
    function takeKindsReply(source) {
        var o = n.parseObject(source);
        if (!o || !state.kindsPending) {
            return;
        }
        state.kindsPending = false;
        var count = o.emergencies instanceof Array ? o.emergencies.length : 0;
        view.notice(count ? '预警订阅已更新：' + count + ' 类预警' : '已停止接收预警');
    }

    /* Everything the page holds, read from the bridge's caches (a page start or reload). */
    function load() {
        loadPageState();
        loadPlaces();
        loadWarnings();
        readDoNotDisturb();
    }

    return {
        state: state,
        setView: setView,
        load: load,
        readDoNotDisturb: readDoNotDisturb,
        saveDoNotDisturb: saveDoNotDisturb,
        findPlace: findPlace,
        currentPlace: currentPlace,
        cachedWeather: cachedWeather,
        dayList: dayList,
        forecastFor: forecastFor,
        range: range,
        weatherSummary: weatherSummary,
        noWarningsText: noWarningsText,
        trayToolTip: trayToolTip,
        updatedLine: updatedLine,
        setConnected: setConnected,
        refreshStale: refreshStale,
        chosenKinds: chosenKinds,
        chooseKinds: chooseKinds,
        addPlace: addPlace,
        announceCurrent: announceCurrent,
        select: select,
        step: step,
        endPreview: endPreview,
        listedBefore: listedBefore,
        takeInfos: takeInfos,
        takeWeatherQueue: takeWeatherQueue,
        takePreview: takePreview,
        takeWarningQueue: takeWarningQueue,
        runEntry: runEntry,
        passedOver: passedOver,
        takeCancellation: takeCancellation,
        mayRemind: mayRemind,
        takeSubscribed: takeSubscribed,
        takeUnsubscribed: takeUnsubscribed,
        takeKindsReply: takeKindsReply
    };
}());
