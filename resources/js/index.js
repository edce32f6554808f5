/* The main page: places, current weather and forecast, warnings in force, warning subscription,
 * do-not-disturb and share. Native code drives it through the w_ functions at the end of this
 * file; the page keeps its data in the bridge's caches, so a reload shows the same state. The
 * bridge is touched only once native code has called one of those functions. */

var indexPage = (function () {
    'use strict';
    var n = nimbra;

    var REFRESH_CHECK_MS = 10 * 60 * 1000;
    var DRAIN_LIMIT = 64;
    var SHARE_URL = 'http://www.weather.com.cn/weather/';

    var state = {
        started: false,
        ready: false, // the catalogue has arrived: requests may go to the server
        catalogue: { areas: [], emergencies: [] },
        places: [], // {areaid, name, lat, lng}
        current: '',
        kinds: null, // the warning kinds chosen; null: every kind
        warnings: {}, // id -> warning in force
        warningOrder: [], // the warnings in force in list order (see listedBefore)
        warningNodes: {}, // id -> its list entry
        shownWarnings: {}, // ids of the entries displayed (see showWarningWindow)
        warningScrollTop: 0, // the warning list's scroll position at its last scroll
        placeNodes: {}, // areaid -> its list entry
        pendingAdd: '',
        kindsPending: false,
        preview: null, // a weather debug reply shown in place of the current weather
        dndAll: false,
        dndMode: n.parseMode(''),
        popup: '',
        dropDown: null, // the open list of a page-drawn drop-down
        dialogs: [],
        noticeTimer: null
    };

    /* ---------------------------------------------------------------- state and caches */

    function log(message) {
        n.call('logerror', ['index page: ' + message], null);
    }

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

    function loadWarnings() {
        state.warnings = {};
        var texts = n.callList('getEmergencyCacheAll');
        for (var i = 0; i < texts.length; ++i) {
            var w = n.parseWarning(texts[i]);
            if (w && !w.cancel) {
                state.warnings[w.id] = w;
            }
        }
    }

    function readDoNotDisturb() {
        state.dndAll = n.call('getDoNotDisturbAll', [], false) === true;
        state.dndMode = n.parseMode(n.callText('getDoNotDisturbMode'));
    }

    /* The cached weather of `place`, parsed; null when there is none. */
    function cachedWeather(place) {
        if (!place) {
            return null;
        }
        var w = n.parseObject(n.callText('getWeatherCache', [place.areaid, place.lat, place.lng]));
        return w && n.text(w.areaid) === place.areaid ? w : null;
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
                if (n.KIND_NAMES.hasOwnProperty(code)) {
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

    /* ---------------------------------------------------------------- tray and float window */

    function weatherSummary(place, w) {
        var t = n.temperature(w.t);
        return (n.text(w.name) || place.name) + ' ' + (n.text(w.text) || n.weatherName(w.icon)) + (t ? ' ' + t + '℃' : '');
    }

    /* Tells the tray icon and the float window about the place shown. */
    function announceCurrent() {
        var place = currentPlace();
        if (!place) {
            // No place is followed: the float window shows none either.
            n.call('weather_change', ['', 0, 0], null);
            return;
        }
        var w = cachedWeather(place);
        if (w) {
            var period = n.callText('getPeriorTime');
            n.call('weatherTrayIconChange', [n.weatherIcon('tray_icon', period, w.icon), weatherSummary(place, w)], null);
        }
        n.call('weather_change', [place.areaid, place.lat, place.lng], null);
    }

    /* ---------------------------------------------------------------- rendering */

    function setStatus(message) {
        var node = n.byId('status');
        n.setText(node, message);
        if (node) {
            node.style.display = message ? '' : 'none';
        }
    }

    function notice(message) {
        var node = n.byId('notice');
        if (!node) {
            return;
        }
        n.setText(node, message);
        node.className = 'notice shown';
        if (state.noticeTimer) {
            window.clearTimeout(state.noticeTimer);
        }
        state.noticeTimer = window.setTimeout(function () {
            node.className = 'notice';
            state.noticeTimer = null;
        }, 3000);
    }

    /* Brings the place list in line with state.places: entries of places that stay are kept (the
     * same nodes, moved only when the order changed), new places get an entry, gone ones lose it. */
    function renderPlaces() {
        var list = n.byId('places');
        if (!list) {
            return;
        }
        var period = n.callText('getPeriorTime');
        var kept = {};
        var next = list.firstChild;
        for (var i = 0; i < state.places.length; ++i) {
            var place = state.places[i];
            var item = state.placeNodes[place.areaid];
            if (!item) {
                item = n.el('li', '');
                fillPlaceItem(item, place, period);
            }
            markSelected(item, place.areaid === state.current);
            kept[place.areaid] = item;
            if (item === next) {
                next = next.nextSibling;
            } else {
                list.insertBefore(item, next);
            }
        }
        for (var areaid in state.placeNodes) {
            if (state.placeNodes.hasOwnProperty(areaid) && !kept.hasOwnProperty(areaid)) {
                list.removeChild(state.placeNodes[areaid]);
            }
        }
        state.placeNodes = kept;
        var empty = n.byId('places-empty');
        if (empty) {
            empty.style.display = state.places.length ? 'none' : '';
        }
    }

    function markSelected(item, selected) {
        var className = selected ? 'place selected' : 'place';
        if (item.className !== className) {
            item.className = className;
        }
    }

    /* Shows the cached weather of `place` in its entry; the entry itself stays. */
    function renderPlace(place) {
        var item = place ? state.placeNodes[place.areaid] : null;
        if (item) {
            fillPlaceItem(item, place, n.callText('getPeriorTime'));
        }
    }

    function fillPlaceItem(item, place, period) {
        n.clear(item);
        var w = cachedWeather(place);
        item.appendChild(n.image(n.weatherIcon('weather_icon', period, w ? w.icon : '99'), 'place-icon'));
        item.appendChild(n.el('span', 'place-name', place.name));
        var t = w ? n.temperature(w.t) : '';
        item.appendChild(n.el('span', 'place-temp', t ? t + '°' : '--'));
        var remove = n.el('button', 'place-remove');
        remove.setAttribute('type', 'button');
        remove.setAttribute('title', '删除');
        remove.appendChild(n.image('res:images/ui/bt_remove.png'));
        remove.onclick = function (event) {
            event.stopPropagation();
            confirmRemove(place);
        };
        item.appendChild(remove);
        item.onclick = function () {
            select(place.areaid);
        };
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

    function renderForecast(w) {
        var box = n.byId('forecast');
        if (!box) {
            return;
        }
        n.clear(box);
        var days = dayList();
        for (var i = 0; i < days.length; ++i) {
            var day = days[i];
            var f = forecastFor(w, day.month, day.day);
            var column = n.el('div', i === 0 ? 'day today' : 'day');
            column.appendChild(n.el('div', 'day-name', i === 0 ? '今天' : i === 1 ? '明天' : n.weekdayName(day.weekday)));
            column.appendChild(n.el('div', 'day-date', n.pad(day.month) + '/' + n.pad(day.day)));
            column.appendChild(n.image(n.weatherIcon('weather_icon', 'day', f ? f.icon : '99'), 'day-icon'));
            column.appendChild(n.el('div', 'day-text', f ? n.text(f.text) || n.weatherName(f.icon) : '--'));
            column.appendChild(n.el('div', 'day-range', range(f)));
            box.appendChild(column);
        }
    }

    function renderCurrent() {
        var place = currentPlace();
        var w = state.preview || cachedWeather(place);
        var debug = n.byId('cur-debug');
        if (debug) {
            debug.style.display = state.preview ? 'inline' : 'none';
        }
        n.setText(n.byId('cur-name'), place ? place.name : '未选择城市');
        var icon = n.byId('cur-icon');
        if (!w) {
            icon.setAttribute('src', n.weatherIcon('weather_icon', 'day', '99'));
            n.setText(n.byId('cur-temp'), '--');
            n.setText(n.byId('cur-text'), place ? '正在获取天气…' : '请先添加城市');
            n.setText(n.byId('cur-wind'), '--');
            n.setText(n.byId('cur-humidity'), '--');
            n.setText(n.byId('cur-range'), '--');
            n.setText(n.byId('cur-updated'), '');
            renderForecast(null);
            return;
        }
        var t = n.temperature(w.t);
        var humidity = /^\d{1,3}$/.test(n.text(w.humidity)) ? n.text(w.humidity) + '%' : '--';
        var today = dayList()[0];
        icon.setAttribute('src', n.weatherIcon('weather_icon', n.callText('getPeriorTime'), w.icon));
        n.setText(n.byId('cur-temp'), t || '--');
        n.setText(n.byId('cur-text'), n.text(w.text) || n.weatherName(w.icon));
        n.setText(n.byId('cur-wind'), n.text(w.wind) || '--');
        n.setText(n.byId('cur-humidity'), humidity);
        n.setText(n.byId('cur-range'), today ? range(forecastFor(w, today.month, today.day)) : '--');
        n.setText(n.byId('cur-updated'), updatedText(w.updated));
        renderForecast(w);
    }

    function updatedText(updated) {
        var stamp = n.text(updated);
        if (!stamp) {
            return '';
        }
        var hours = n.call('getTimeSpan', [stamp], 0);
        var age = hours >= 2 ? '（' + hours + '小时前）' : '';
        return n.shortTime(stamp) + ' 更新' + age;
    }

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

    function warningHeading(w) {
        return (n.kindName(w.kind) || '气象') + n.levelName(w.level) + '预警';
    }

    /* Lists `w`, replacing the entry of the warning it updates; the other entries stay. */
    function listWarning(w) {
        unlistWarning(w.id);
        var list = n.byId('warnings');
        var at = warningPosition(w);
        var following = state.warningOrder[at];
        state.warningOrder.splice(at, 0, w);
        state.warnings[w.id] = w;
        var item = warningItem(w);
        state.warningNodes[w.id] = item;
        if (list) {
            list.insertBefore(item, following ? state.warningNodes[following.id] : null);
        }
        warningsChanged();
    }

    function unlistWarning(id) {
        if (!state.warnings.hasOwnProperty(id)) {
            return;
        }
        var at = warningPosition(state.warnings[id]);
        if (state.warningOrder[at] === state.warnings[id]) {
            state.warningOrder.splice(at, 1);
        }
        var item = state.warningNodes[id];
        if (item && item.parentNode) {
            item.parentNode.removeChild(item);
        }
        delete state.warningNodes[id];
        delete state.shownWarnings[id];
        delete state.warnings[id];
        warningsChanged();
    }

    /* Builds the whole list from state.warnings (a page start or reload). */
    function renderWarnings() {
        var list = n.byId('warnings');
        var held = state.warnings;
        state.warnings = {};
        state.warningOrder = [];
        state.warningNodes = {};
        state.shownWarnings = {};
        n.clear(list);
        for (var id in held) {
            if (held.hasOwnProperty(id)) {
                state.warningOrder.push(held[id]);
                state.warnings[id] = held[id];
            }
        }
        state.warningOrder.sort(function (a, b) {
            return listedBefore(a, b) ? -1 : listedBefore(b, a) ? 1 : 0;
        });
        for (var i = 0; i < state.warningOrder.length; ++i) {
            var item = warningItem(state.warningOrder[i]);
            state.warningNodes[state.warningOrder[i].id] = item;
            if (list) {
                list.appendChild(item);
            }
        }
        warningsChanged();
    }

    function warningsChanged() {
        showWarningWindow();
        var count = state.warningOrder.length;
        n.setText(n.byId('warnings-count'), count ? '（' + count + '）' : '');
        var empty = n.byId('warnings-empty');
        if (empty) {
            empty.style.display = count ? 'none' : '';
        }
    }

    /* The list lays out only the entries around its visible part: every entry stays in the page,
     * the others are not displayed and the list's padding stands in for them (inside the scrolling
     * box, so that the scroll range counts them). A change then costs the same
     * with ten or with ten thousand warnings in force. */
    var ENTRY_HEIGHT = 46; // a .warning entry: 42 pixels and its 4-pixel margin
    var WINDOW_ENTRIES = 24;

    function showWarningWindow() {
        var list = n.byId('warnings');
        if (!list) {
            return;
        }
        var count = state.warningOrder.length;
        // Reading the scroll position would lay the page out at once: it is kept from the last scroll.
        var first = Math.floor(state.warningScrollTop / ENTRY_HEIGHT) - 8;
        first = Math.max(0, Math.min(first, count - WINDOW_ENTRIES));
        var last = Math.min(count, first + WINDOW_ENTRIES);
        var shown = {};
        for (var i = first; i < last; ++i) {
            var id = state.warningOrder[i].id;
            shown[id] = true;
            if (!state.shownWarnings.hasOwnProperty(id)) {
                state.warningNodes[id].style.display = '';
            }
        }
        for (var old in state.shownWarnings) {
            if (state.shownWarnings.hasOwnProperty(old) && !shown.hasOwnProperty(old) && state.warningNodes[old]) {
                state.warningNodes[old].style.display = 'none';
            }
        }
        state.shownWarnings = shown;
        list.style.paddingTop = first * ENTRY_HEIGHT + 'px';
        list.style.paddingBottom = (count - last) * ENTRY_HEIGHT + 'px';
    }

    function warningItem(w) {
        var item = n.el('li', 'warning level-' + w.level);
        item.style.display = 'none'; // until showWarningWindow shows it
        item.setAttribute('data-id', w.id);
        item.appendChild(n.image('res:images/alarm/level_' + w.level + '.png', 'warning-mark'));
        var body = n.el('div', 'warning-body');
        body.appendChild(n.el('div', 'warning-title', w.title || warningHeading(w)));
        var meta = (w.name ? w.name + ' · ' : '') + warningHeading(w) + (w.issued ? ' · ' + n.shortTime(w.issued) : '');
        body.appendChild(n.el('div', 'warning-meta', meta));
        item.appendChild(body);
        item.onclick = function () {
            showWarning(w.id);
        };
        return item;
    }

    function renderDoNotDisturb() {
        var slash = n.byId('dnd-slash');
        if (slash) {
            slash.style.display = state.dndAll ? 'block' : 'none';
        }
        var button = n.byId('btn-dnd');
        if (button) {
            button.setAttribute('title', state.dndAll ? '免打扰：已开启' : '免打扰');
        }
    }

    function renderAll() {
        renderPlaces();
        renderCurrent();
        renderDoNotDisturb();
    }

    /* ---------------------------------------------------------------- pop-ups and dialogs */

    function openPopup(id) {
        if (state.popup === id) {
            closePopup();
            return;
        }
        closePopup();
        var node = n.byId(id);
        if (!node) {
            return;
        }
        node.className = node.className + ' open';
        state.popup = id;
        n.call('popup_open', [true], null);
    }

    function closePopup() {
        if (!state.popup) {
            return;
        }
        var node = n.byId(state.popup);
        if (node) {
            node.className = node.className.replace(/ open/g, '');
        }
        state.popup = '';
        n.call('popup_open', [false], null);
    }

    /* Opens a modal dialog: {title, build(body), buttons: [{label, primary, action}]}. An action
     * that returns false keeps the dialog open. Dialogs stack; the topmost one shows. */
    function openDialog(spec) {
        closePopup();
        state.dialogs.push(spec);
        if (state.dialogs.length === 1) {
            n.call('modal_open', [true], null);
        }
        renderDialog();
    }

    function closeDialog() {
        if (!state.dialogs.length) {
            return;
        }
        state.dialogs.pop();
        if (!state.dialogs.length) {
            n.call('modal_open', [false], null);
        }
        renderDialog();
    }

    function renderDialog() {
        closeDropDown();
        var overlay = n.byId('overlay');
        var dialog = n.byId('dialog');
        var spec = state.dialogs[state.dialogs.length - 1];
        overlay.style.display = spec ? 'block' : 'none';
        dialog.style.display = spec ? 'block' : 'none';
        if (!spec) {
            return;
        }
        n.setText(n.byId('dialog-title'), spec.title);
        var body = n.byId('dialog-body');
        n.clear(body);
        spec.build(body);
        var buttons = n.byId('dialog-buttons');
        n.clear(buttons);
        for (var i = 0; i < spec.buttons.length; ++i) {
            buttons.appendChild(dialogButton(spec, spec.buttons[i]));
        }
    }

    function dialogButton(spec, b) {
        var button = n.el('button', b.primary ? 'primary' : '', b.label);
        button.setAttribute('type', 'button');
        button.onclick = function () {
            var keep = b.action ? b.action() === false : false;
            if (!keep && state.dialogs[state.dialogs.length - 1] === spec) {
                closeDialog();
            }
        };
        return button;
    }

    function paragraph(body, content, className) {
        body.appendChild(n.el('p', className || '', content));
    }

    function showMessage(title, message) {
        openDialog({
            title: title,
            build: function (body) { paragraph(body, message, 'message'); },
            buttons: [{ label: '确定', primary: true }]
        });
    }

    function showWarning(id) {
        var w = state.warnings[id];
        if (!w) {
            return;
        }
        openDialog({
            title: warningHeading(w),
            id: id,
            build: function (body) {
                paragraph(body, w.title, 'warning-detail-title level-' + w.level);
                paragraph(body, (w.name ? w.name + ' · ' : '') + (w.issued ? w.issued + ' 发布' : ''), 'warning-detail-meta');
                paragraph(body, w.text, 'warning-detail-text');
            },
            buttons: [
                { label: '桌面弹窗', action: function () { n.call('alarm_center', [id], null); } },
                { label: '关闭', primary: true }
            ]
        });
    }

    /* Closes every dialog that shows warning `id` (it has been cancelled). */
    function dropWarningDialogs(id) {
        var kept = [];
        for (var i = 0; i < state.dialogs.length; ++i) {
            if (state.dialogs[i].id !== id) {
                kept.push(state.dialogs[i]);
            }
        }
        if (kept.length === state.dialogs.length) {
            return;
        }
        state.dialogs = kept;
        if (!kept.length) {
            n.call('modal_open', [false], null);
        }
        renderDialog();
    }

    function confirmRemove(place) {
        openDialog({
            title: '删除城市',
            build: function (body) {
                paragraph(body, '不再关注“' + place.name + '”的天气和预警？', 'message');
            },
            buttons: [
                { label: '取消' },
                { label: '删除', primary: true, action: function () {
                    if (!state.ready) {
                        notice('尚未连接服务器，请稍后再试');
                        return;
                    }
                    n.call('desubscribe', [place.areaid, place.lat, place.lng], null);
                } }
            ]
        });
    }

    function checkbox(labelText, checked) {
        var label = n.el('label', 'check');
        var input = document.createElement('input');
        input.setAttribute('type', 'checkbox');
        input.checked = checked;
        label.appendChild(input);
        label.appendChild(n.el('span', '', labelText));
        return { label: label, input: input };
    }

    /* A drop-down list drawn by the page: {box, select}. The hidden `select` holds the value; the
     * button shows it and opens the page's own list (the toolkit's list would draw on the
     * window's transparent ground). */
    function selectBox(options, value) {
        var select = document.createElement('select');
        var box = n.el('span', 'select');
        var button = n.el('button', 'select-button');
        button.setAttribute('type', 'button');
        var list = n.el('ul', 'select-list');
        for (var i = 0; i < options.length; ++i) {
            var option = n.el('option', '', options[i].label);
            option.value = options[i].value;
            option.selected = options[i].value === value;
            select.appendChild(option);
            list.appendChild(dropDownItem(select, list, i, options[i].label));
        }
        select.onchange = function () { showChoice(select, button, list); };
        button.onclick = function (event) {
            event.stopPropagation();
            if (state.dropDown === list) {
                closeDropDown();
            } else {
                openDropDown(button, list);
            }
        };
        button.onkeydown = function (event) {
            var step = event.keyCode === 38 ? -1 : event.keyCode === 40 ? 1 : 0;
            var next = select.selectedIndex + step;
            if (step && next >= 0 && next < select.options.length) {
                select.selectedIndex = next;
                showChoice(select, button, list);
            }
        };
        box.appendChild(select);
        box.appendChild(button);
        box.appendChild(list);
        showChoice(select, button, list);
        return { box: box, select: select };
    }

    function dropDownItem(select, list, index, label) {
        var item = n.el('li', 'select-item', label);
        item.onclick = function (event) {
            event.stopPropagation();
            select.selectedIndex = index;
            select.onchange();
            closeDropDown();
        };
        return item;
    }

    function showChoice(select, button, list) {
        var chosen = select.options[select.selectedIndex];
        n.setText(button, chosen ? chosen.textContent : '');
        for (var i = 0; i < list.children.length; ++i) {
            list.children[i].className = i === select.selectedIndex ? 'select-item current' : 'select-item';
        }
    }

    /* Opens `list` under its button (above it when there is no room below), inside the dialog
     * rectangle, with the current item in view. */
    function openDropDown(button, list) {
        closeDropDown();
        var r = button.getBoundingClientRect();
        list.className = 'select-list open';
        var height = list.offsetHeight;
        var top = r.bottom + height <= 418 ? r.bottom : Math.max(62, r.top - height);
        list.style.left = Math.round(r.left) + 'px';
        list.style.top = Math.round(top) + 'px';
        list.style.minWidth = Math.round(r.width) + 'px';
        var current = list.querySelector('.current');
        if (current) {
            list.scrollTop = Math.max(0, current.offsetTop - (height - current.offsetHeight) / 2);
        }
        state.dropDown = list;
    }

    function closeDropDown() {
        if (state.dropDown) {
            state.dropDown.className = 'select-list';
            state.dropDown = null;
        }
    }

    function halfHours() {
        var list = [];
        for (var h = 0; h < 24; ++h) {
            list.push({ label: n.pad(h) + ':00', value: n.pad(h) + ':00' });
            list.push({ label: n.pad(h) + ':30', value: n.pad(h) + ':30' });
        }
        return list;
    }

    function showDoNotDisturb() {
        readDoNotDisturb();
        var controls = {};
        openDialog({
            title: '免打扰设置',
            build: function (body) {
                var all = checkbox('全部免打扰：不弹出任何预警窗口', state.dndAll);
                body.appendChild(all.label);
                controls.all = all.input;

                var row = n.el('div', 'row');
                row.appendChild(n.el('span', 'row-label', '弹窗提醒'));
                var level = selectBox([
                    { label: '全部预警', value: '1' }, { label: '黄色及以上', value: '2' },
                    { label: '橙色及以上', value: '3' }, { label: '仅红色预警', value: '4' }
                ], String(state.dndMode.minLevel));
                controls.level = level.select;
                row.appendChild(level.box);
                body.appendChild(row);

                var quiet = checkbox('免打扰时段（其间只弹出红色预警）', !!state.dndMode.quietFrom);
                body.appendChild(quiet.label);
                controls.quiet = quiet.input;
                var hours = n.el('div', 'row indent');
                var from = selectBox(halfHours(), state.dndMode.quietFrom || '22:00');
                var to = selectBox(halfHours(), state.dndMode.quietTo || '07:00');
                controls.from = from.select;
                controls.to = to.select;
                hours.appendChild(n.el('span', 'row-label', '从'));
                hours.appendChild(from.box);
                hours.appendChild(n.el('span', 'row-label', '到'));
                hours.appendChild(to.box);
                body.appendChild(hours);
                paragraph(body, '免打扰只影响弹窗，预警始终列在主窗口中。', 'hint');
            },
            buttons: [
                { label: '取消' },
                { label: '保存', primary: true, action: function () {
                    var mode = {
                        minLevel: parseInt(controls.level.value, 10),
                        quietFrom: controls.quiet.checked ? controls.from.value : '',
                        quietTo: controls.quiet.checked ? controls.to.value : ''
                    };
                    state.dndMode = n.parseMode(n.modeText(mode));
                    state.dndAll = controls.all.checked;
                    n.call('setDoNotDisturbMode', [n.modeText(state.dndMode)], null);
                    n.call('setDoNotDisturbAll', [state.dndAll], null);
                    renderDoNotDisturb();
                    notice('免打扰设置已保存');
                } }
            ]
        });
    }

    function showKinds() {
        var kinds = state.catalogue.emergencies;
        if (!state.ready || !kinds.length) {
            showMessage('预警订阅', '尚未从服务器取得预警种类，请稍后再试。');
            return;
        }
        var chosen = chosenKinds();
        var inputs = [];
        openDialog({
            title: '预警订阅',
            build: function (body) {
                paragraph(body, '为“我的城市”接收以下种类的预警：', 'message');
                var grid = n.el('div', 'kind-grid');
                for (var i = 0; i < kinds.length; ++i) {
                    var box = checkbox(kinds[i].name, chosen.indexOf(kinds[i].code) >= 0);
                    box.input.value = kinds[i].code;
                    inputs.push(box.input);
                    grid.appendChild(box.label);
                }
                body.appendChild(grid);
            },
            buttons: [
                { label: '全选', action: function () { setAll(inputs, true); return false; } },
                { label: '清空', action: function () { setAll(inputs, false); return false; } },
                { label: '取消' },
                { label: '保存', primary: true, action: function () {
                    var codes = [];
                    for (var i = 0; i < inputs.length; ++i) {
                        if (inputs[i].checked) {
                            codes.push(inputs[i].value);
                        }
                    }
                    state.kinds = codes.length === inputs.length ? null : codes;
                    savePageState();
                    state.kindsPending = true;
                    sendWarningSubscription();
                } }
            ]
        });
    }

    function setAll(inputs, on) {
        for (var i = 0; i < inputs.length; ++i) {
            inputs[i].checked = on;
        }
    }

    function showDebug() {
        var place = currentPlace();
        if (!place || !state.ready) {
            showMessage('天气调试', '请先连接服务器并选择城市。');
            return;
        }
        var select;
        openDialog({
            title: '天气调试',
            build: function (body) {
                paragraph(body, '让服务器按所选天气发送“' + place.name + '”的预览，检查图标和文字。', 'message');
                var options = [];
                for (var code in n.WEATHER_NAMES) {
                    if (n.WEATHER_NAMES.hasOwnProperty(code)) {
                        options.push({ label: code + ' ' + n.WEATHER_NAMES[code], value: code });
                    }
                }
                var chooser = selectBox(options, '04');
                select = chooser.select;
                var row = n.el('div', 'row');
                row.appendChild(n.el('span', 'row-label', '预览天气'));
                row.appendChild(chooser.box);
                body.appendChild(row);
            },
            buttons: [
                { label: '取消' },
                { label: '预览', primary: true, action: function () {
                    var w = cachedWeather(place);
                    var current = parseInt(n.weatherCode(w ? w.icon : ''), 10);
                    n.call('weatherDebug', [place.areaid, place.lat, place.lng, current, parseInt(select.value, 10)], null);
                } }
            ]
        });
    }

    /* ---------------------------------------------------------------- user actions */

    function select(areaid) {
        if (!findPlace(areaid)) {
            return;
        }
        state.current = areaid;
        state.preview = null;
        savePageState();
        renderPlaces();
        renderCurrent();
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

    function renderSearch() {
        var results = n.byId('add-results');
        n.clear(results);
        if (!state.ready) {
            results.appendChild(n.el('li', 'result-empty', '正在连接服务器，请稍候…'));
            return;
        }
        var query = n.text(n.byId('add-search').value).replace(/^\s+|\s+$/g, '');
        var areas = state.catalogue.areas;
        var shown = 0;
        for (var i = 0; i < areas.length && shown < 60; ++i) {
            var a = areas[i];
            if (findPlace(a.areaid)) {
                continue;
            }
            if (query && a.name.indexOf(query) < 0 && a.province.indexOf(query) < 0 && a.areaid.indexOf(query) < 0) {
                continue;
            }
            results.appendChild(searchItem(a));
            ++shown;
        }
        if (!shown) {
            results.appendChild(n.el('li', 'result-empty', query ? '没有找到“' + query + '”' : '已全部添加'));
        }
    }

    function searchItem(area) {
        var item = n.el('li', 'result');
        item.appendChild(n.el('span', 'result-name', area.name));
        if (area.province && area.province !== area.name) {
            item.appendChild(n.el('span', 'result-province', area.province));
        }
        item.onclick = function () {
            closePopup();
            state.pendingAdd = area.areaid;
            n.call('subscribe', [area.areaid, area.lat, area.lng], null);
            notice('正在添加 ' + area.name + '…');
        };
        return item;
    }

    function share(kind) {
        closePopup();
        var place = currentPlace();
        var w = cachedWeather(place);
        if (!w) {
            notice('暂无可分享的天气');
            return;
        }
        var today = dayList()[0];
        var f = today ? forecastFor(w, today.month, today.day) : null;
        var content = '【Varnoth 天气】' + weatherSummary(place, w) + (n.text(w.wind) ? '，' + n.text(w.wind) : '') +
            (f ? '，今天 ' + range(f) : '') + '。';
        n.call('weatherShare', [kind, content, SHARE_URL + encodeURIComponent(place.areaid) + '.shtml'], null);
    }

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
        on('btn-menu', function () { openPopup('popup-menu'); });
        on('btn-share', function () { openPopup('popup-share'); });
        on('btn-dnd', showDoNotDisturb);
        on('btn-kinds', showKinds);
        on('menu-kinds', showKinds);
        on('menu-dnd', showDoNotDisturb);
        on('menu-debug', showDebug);
        on('share-1', function () { share(1); });
        on('share-2', function () { share(2); });
        on('btn-debug-end', function () {
            state.preview = null;
            renderCurrent();
        });
        on('btn-add', function () {
            openPopup('popup-add');
            if (state.popup === 'popup-add') {
                n.byId('add-search').value = '';
                renderSearch();
                n.byId('add-search').focus();
            }
        });
        var scroller = n.byId('warnings-scroll');
        if (scroller) {
            scroller.onscroll = function () {
                state.warningScrollTop = scroller.scrollTop;
                showWarningWindow();
            };
        }
        var search = n.byId('add-search');
        if (search) {
            search.oninput = renderSearch;
            search.onkeyup = renderSearch;
        }
        var popups = ['popup-add', 'popup-menu', 'popup-share'];
        for (var i = 0; i < popups.length; ++i) {
            var popup = n.byId(popups[i]);
            if (popup) {
                popup.onclick = function (event) { event.stopPropagation(); };
            }
        }
        document.onclick = function () {
            closeDropDown();
            closePopup();
        };
        document.onkeydown = function (event) {
            if (event.keyCode === 27) {
                if (state.dropDown) {
                    closeDropDown();
                } else if (state.dialogs.length) {
                    closeDialog();
                } else {
                    closePopup();
                }
            }
        };
    }

    /* ---------------------------------------------------------------- what native code calls */

    function start() {
        if (state.started) {
            return;
        }
        state.started = true;
        loadPageState();
        loadPlaces();
        loadWarnings();
        readDoNotDisturb();
        renderAll();
        renderWarnings();
        announceCurrent();
        window.setInterval(refreshStale, REFRESH_CHECK_MS);
    }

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

    function initInfos() {
        start();
        var infos = n.callText('infos');
        if (!infos) {
            // infos() has asked the server; native code calls w_init_infos again on the answer.
            setStatus('正在获取城市列表…');
            return;
        }
        var o = n.parseObject(infos);
        if (!o) {
            setStatus('服务器数据有误');
            log('unreadable initialisation data');
            return;
        }
        state.catalogue = readCatalogue(o);
        state.ready = true;
        setStatus('');
        loadPlaces();
        savePageState();
        renderAll();
        for (var i = 0; i < state.places.length; ++i) {
            requestWeather(state.places[i]);
        }
        sendWarningSubscription();
        if (state.popup === 'popup-add') {
            renderSearch();
        }
    }

    /* Takes every text waiting in a bridge queue, oldest first. */
    function drain(slot) {
        var texts = [];
        for (var i = 0; i < DRAIN_LIMIT; ++i) {
            var t = n.callText(slot);
            if (!t) {
                break;
            }
            texts.unshift(t);
        }
        return texts;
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
            renderCurrent();
            announceCurrent();
        }
        renderPlace(place);
    }

    function weatherNew() {
        start();
        var texts = drain('getWeather');
        for (var i = 0; i < texts.length; ++i) {
            takeWeather(texts[i]);
        }
    }

    function weatherDebug(source) {
        start();
        var o = n.parseObject(source);
        if (!o || n.text(o.areaid) !== state.current || !currentPlace()) {
            return;
        }
        state.preview = o;
        renderCurrent();
    }

    function cancel(id) {
        n.call('remEmergencyCache', [id], null);
        unlistWarning(id);
        n.call('alarm_close', [id, false], null);
        n.call('alarm_center_close', [id, false], null);
        dropWarningDialogs(id);
    }

    /* Warnings of places no longer followed are no longer in force for the user: the server sends
     * neither updates nor cancellations for them any more. */
    function dropWarningsOf(gone) {
        var ids = [];
        for (var id in state.warnings) {
            if (state.warnings.hasOwnProperty(id) &&
                (!state.places.length || gone.hasOwnProperty(state.warnings[id].areaid))) {
                ids.push(id);
            }
        }
        for (var i = 0; i < ids.length; ++i) {
            cancel(ids[i]);
        }
    }

    function takeWarning(source) {
        var w = n.parseWarning(source);
        if (!w) {
            log('unreadable warning text');
            return;
        }
        if (w.cancel) {
            cancel(w.id);
            return;
        }
        var held = state.warnings.hasOwnProperty(w.id) || n.callText('getEmergencyCache', [w.id]) !== '';
        n.call('setEmergencyCache', [w.id, source], null);
        listWarning(w);
        if (!held && n.mayPopUpNow(w.level)) {
            n.call('alarm_new', [w.id], null);
            if (w.level >= 3) {
                n.call('alarm_center', [w.id], null);
            }
        }
    }

    function emergencyNew() {
        start();
        var texts = drain('getEmergency');
        for (var i = 0; i < texts.length; ++i) {
            takeWarning(texts[i]);
        }
    }

    function emergencyCancel(source) {
        start();
        var w = n.parseWarning(source);
        if (w) {
            cancel(w.id);
        }
    }

    function subscribeSuccess(source) {
        start();
        var p = n.parsePlace(source);
        loadPlaces();
        if (p && !findPlace(p.areaid)) {
            state.places.push(p);
        }
        if (p && (state.pendingAdd === p.areaid || !state.current)) {
            state.pendingAdd = '';
            state.current = p.areaid;
            notice('已添加 ' + p.name);
        }
        ensureCurrent();
        savePageState();
        renderAll();
        announceCurrent();
        if (p) {
            requestWeather(findPlace(p.areaid));
        }
        sendWarningSubscription();
    }

    function desubscribeSuccess(list) {
        start();
        var items = list instanceof Array ? list : [list];
        var gone = {};
        for (var i = 0; i < items.length; ++i) {
            var p = n.parsePlace(n.text(items[i]));
            if (p) {
                gone[p.areaid] = true;
            }
        }
        var before = state.current;
        loadPlaces();
        var kept = [];
        for (i = 0; i < state.places.length; ++i) {
            if (!gone.hasOwnProperty(state.places[i].areaid)) {
                kept.push(state.places[i]);
            }
        }
        state.places = kept;
        ensureCurrent();
        savePageState();
        renderAll();
        dropWarningsOf(gone);
        if (state.current !== before) {
            announceCurrent();
        }
        sendWarningSubscription();
    }

    function subscribeEmergencySuccess(source) {
        start();
        var o = n.parseObject(source);
        if (!o || !state.kindsPending) {
            return;
        }
        state.kindsPending = false;
        var count = o.emergencies instanceof Array ? o.emergencies.length : 0;
        notice(count ? '预警订阅已更新：' + count + ' 类预警' : '已停止接收预警');
    }

    function initDoNotDisturb() {
        start();
        readDoNotDisturb();
        renderDoNotDisturb();
    }

    wire();

    return {
        initInfos: initInfos,
        initDoNotDisturb: initDoNotDisturb,
        emergencyNew: emergencyNew,
        emergencyCancel: emergencyCancel,
        subscribeEmergencySuccess: subscribeEmergencySuccess,
        weatherNew: weatherNew,
        weatherDebug: weatherDebug,
        subscribeSuccess: subscribeSuccess,
        desubscribeSuccess: desubscribeSuccess,
        next: function () { start(); step(1); },
        prev: function () { start(); step(-1); },
        refreshStale: refreshStale,
        alert: function (message) { showMessage('消息', n.text(message)); }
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
function toNext() { indexPage.next(); }
function toPrev() { indexPage.prev(); }
/* The page's alert: a dialog inside the page, reported to native code as modal. */
function alert(message) { indexPage.alert(message); }
