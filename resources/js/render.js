/* The main page's rendering: the status line and notices, the place list, the current weather and
 * forecast, the warning list and the do-not-disturb mark, all drawn from pageState. Entries are
 * kept and moved rather than rebuilt, so a change touches only what it changes. */

var pageRender = (function () {
    'use strict';
    var n = nimbra;
    var state = pageState.state;

    var NOTICE_MS = 3000;

    var view = {
        placeNodes: n.table(), // areaid -> its list entry
        warningNodes: n.table(), // id -> its list entry, for the warnings in the list's window
        warningScrollTop: 0, // the warning list's scroll position at its last scroll
        warningsHeld: 0, // runs of warnings being taken in (see holdWarnings)
        warningsChangedMeanwhile: false,
        noticeTimer: null
    };

    /* ---------------------------------------------------------------- status and notices */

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
        if (view.noticeTimer) {
            window.clearTimeout(view.noticeTimer);
        }
        view.noticeTimer = window.setTimeout(function () {
            node.className = 'notice';
            view.noticeTimer = null;
        }, NOTICE_MS);
    }

    /* ---------------------------------------------------------------- places */

    /* Brings the place list in line with state.places: entries of places that stay are kept (the
     * same nodes, moved only when the order changed), new places get an entry, gone ones lose it. */
    function renderPlaces() {
        var list = n.byId('places');
        if (!list) {
            return;
        }
        var period = n.callText('getPeriorTime');
        var kept = n.table();
        var next = list.firstChild;
        for (var i = 0; i < state.places.length; ++i) {
            var place = state.places[i];
            var item = view.placeNodes.get(place.areaid);
            if (!item) {
                item = n.el('li', '');
                fillPlaceItem(item, place, period);
            }
            markSelected(item, place.areaid === state.current);
            kept.set(place.areaid, item);
            if (item === next) {
                next = next.nextSibling;
            } else {
                list.insertBefore(item, next);
            }
        }
        var shown = view.placeNodes.keys();
        for (i = 0; i < shown.length; ++i) {
            if (!kept.has(shown[i])) {
                list.removeChild(view.placeNodes.get(shown[i]));
            }
        }
        view.placeNodes = kept;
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
        var item = view.placeNodes.get(place.areaid);
        if (item) {
            fillPlaceItem(item, place, n.callText('getPeriorTime'));
        }
    }

    function fillPlaceItem(item, place, period) {
        n.clear(item);
        var w = pageState.cachedWeather(place);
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
            pageDialogs.confirmRemove(place);
        };
        item.appendChild(remove);
        item.onclick = function () {
            pageState.select(place.areaid);
        };
    }

    /* ---------------------------------------------------------------- current weather */

    function renderForecast(w) {
        var box = n.byId('forecast');
        if (!box) {
            return;
        }
        n.clear(box);
        var days = pageState.dayList();
        for (var i = 0; i < days.length; ++i) {
            var day = days[i];
            var f = pageState.forecastFor(w, day.month, day.day);
            var column = n.el('div', i === 0 ? 'day today' : 'day');
            column.appendChild(n.el('div', 'day-name', i === 0 ? '今天' : i === 1 ? '明天' : n.weekdayName(day.weekday)));
            column.appendChild(n.el('div', 'day-date', n.pad(day.month) + '/' + n.pad(day.day)));
            column.appendChild(n.image(n.weatherIcon('weather_icon', 'day', f ? f.icon : '99'), 'day-icon'));
            column.appendChild(n.el('div', 'day-text', f ? n.text(f.text) || n.weatherName(f.icon) : '--'));
            column.appendChild(n.el('div', 'day-range', pageState.range(f)));
            box.appendChild(column);
        }
    }

    function renderCurrent() {
        var place = pageState.currentPlace();
        var w = state.preview || pageState.cachedWeather(place);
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
            n.setText(n.byId('cur-updated'), pageState.updatedLine(null));
            renderForecast(null);
            return;
        }
        var t = n.temperature(w.t);
        var humidity = /^\d{1,3}$/.test(n.text(w.humidity)) ? n.text(w.humidity) + '%' : '--';
        var today = pageState.dayList()[0];
        icon.setAttribute('src', n.weatherIcon('weather_icon', n.callText('getPeriorTime'), w.icon));
        n.setText(n.byId('cur-temp'), t || '--');
        n.setText(n.byId('cur-text'), n.text(w.text) || n.weatherName(w.icon));
        n.setText(n.byId('cur-wind'), n.text(w.wind) || '--');
        n.setText(n.byId('cur-humidity'), humidity);
        n.setText(n.byId('cur-range'), today ? pageState.range(pageState.forecastFor(w, today.month, today.day)) : '--');
        n.setText(n.byId('cur-updated'), pageState.updatedLine(w));
        renderForecast(w);
    }

    /* ---------------------------------------------------------------- warnings */

    function warningHeading(w) {
        return (n.kindName(w.kind) || '气象') + n.levelName(w.level) + '预警';
    }

    /* The list holds entries only for the warnings around its visible part, built when they come
     * into it and dropped when they leave; the list's padding stands in for the others (inside
     * the scrolling box, so that the scroll range counts them). A change then costs the same, and
     * the page holds the same number of nodes, with ten or with ten thousand warnings in force. */
    var ENTRY_HEIGHT = 46; // a .warning entry: 42 pixels and its 4-pixel margin
    var WINDOW_ENTRIES = 24;
    var ENTRIES_ABOVE = 8; // entries kept above the first one visible

    /* The entries [first, last) of a list of `count` shown for the scroll position `scrollTop`. */
    function warningWindow(scrollTop, count) {
        var first = Math.floor(scrollTop / ENTRY_HEIGHT) - ENTRIES_ABOVE;
        first = Math.max(0, Math.min(first, count - WINDOW_ENTRIES));
        return { first: first, last: Math.min(count, first + WINDOW_ENTRIES) };
    }

    /* A new or updated warning: its entry, if it has one, is built anew. */
    function warningListed(w) {
        dropWarningEntry(w.id);
        warningsChangedOrHeld();
    }

    function warningUnlisted(id) {
        dropWarningEntry(id);
        warningsChangedOrHeld();
    }

    /* While a run of warnings is taken in, the list and its count are brought up to date once,
     * at its end, rather than once per warning. */
    function holdWarnings(hold) {
        view.warningsHeld += hold ? 1 : -1;
        if (view.warningsHeld === 0 && view.warningsChangedMeanwhile) {
            view.warningsChangedMeanwhile = false;
            warningsChanged();
        }
    }

    function warningsChangedOrHeld() {
        if (view.warningsHeld > 0) {
            view.warningsChangedMeanwhile = true;
        } else {
            warningsChanged();
        }
    }

    function dropWarningEntry(id) {
        var item = view.warningNodes.get(id);
        if (item) {
            item.parentNode.removeChild(item);
            view.warningNodes.remove(id);
        }
    }

    /* Builds the list from state.warningOrder (a page start or reload). */
    function renderWarnings() {
        view.warningNodes = n.table();
        n.clear(n.byId('warnings'));
        warningsChanged();
    }

    function warningsChanged() {
        showWarningWindow();
        var count = state.warningOrder.length;
        setTextInPlace(n.byId('warnings-count'), count ? '（' + count + '）' : '');
        var empty = n.byId('warnings-empty');
        if (empty) {
            setTextInPlace(empty, pageState.noWarningsText());
            empty.style.display = count ? 'none' : '';
        }
    }

    /* The page began or stopped hearing the server: what says so, or gives an all-clear, is
     * drawn anew. The warnings listed stay. */
    function connectionChanged() {
        renderCurrent();
        warningsChanged();
    }

    /* Changes the text of `node` by changing its text node: replacing the node, as setting
     * textContent does, makes the page repaint the whole line once at once and once more after
     * the layout, for every warning. */
    function setTextInPlace(node, content) {
        if (!node) {
            return;
        }
        var t = n.text(content);
        var first = node.firstChild;
        if (first && first === node.lastChild && first.nodeType === 3) {
            if (first.data !== t) {
                first.data = t;
            }
        } else {
            node.textContent = t;
        }
    }

    /* Brings the list's entries in line with the window of state.warningOrder at the last scroll
     * position: entries that stay are kept (the same nodes), the others are built or dropped. */
    function showWarningWindow() {
        var list = n.byId('warnings');
        if (!list) {
            return;
        }
        var count = state.warningOrder.length;
        // Reading the scroll position would lay the page out at once: it is kept from the last scroll.
        var shown = warningWindow(view.warningScrollTop, count);
        var kept = n.table();
        var next = list.firstChild;
        for (var i = shown.first; i < shown.last; ++i) {
            var w = state.warningOrder[i];
            var item = view.warningNodes.get(w.id) || warningItem(w);
            kept.set(w.id, item);
            if (item === next) {
                next = next.nextSibling;
            } else {
                list.insertBefore(item, next);
            }
        }
        while (next) {
            var gone = next;
            next = next.nextSibling;
            list.removeChild(gone);
        }
        view.warningNodes = kept;
        list.style.paddingTop = shown.first * ENTRY_HEIGHT + 'px';
        list.style.paddingBottom = (count - shown.last) * ENTRY_HEIGHT + 'px';
    }

    function warningsScrolled(scrollTop) {
        view.warningScrollTop = scrollTop;
        showWarningWindow();
    }

    /* A click on an entry opens its warning; the list takes the clicks of all its entries. */
    function warningClicked(event) {
        for (var node = event.target; node && node !== this; node = node.parentNode) {
            var id = node.getAttribute && node.getAttribute('data-id');
            if (id) {
                pageDialogs.showWarning(id);
                return;
            }
        }
    }

    function warningItem(w) {
        var item = n.el('li', 'warning level-' + w.level);
        item.setAttribute('data-id', w.id);
        item.appendChild(n.image('res:images/alarm/level_' + w.level + '.png', 'warning-mark'));
        var body = n.el('div', 'warning-body');
        body.appendChild(n.el('div', 'warning-title', w.title || warningHeading(w)));
        var meta = (w.name ? w.name + ' · ' : '') + warningHeading(w) + (w.issued ? ' · ' + n.shortTime(w.issued) : '');
        body.appendChild(n.el('div', 'warning-meta', meta));
        item.appendChild(body);
        return item;
    }

    /* ---------------------------------------------------------------- do-not-disturb */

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

    function renderSelection() {
        renderPlaces();
        renderCurrent();
    }

    return {
        setStatus: setStatus,
        notice: notice,
        renderAll: renderAll,
        renderSelection: renderSelection,
        renderPlace: renderPlace,
        renderCurrent: renderCurrent,
        renderWarnings: renderWarnings,
        renderDoNotDisturb: renderDoNotDisturb,
        connectionChanged: connectionChanged,
        warningListed: warningListed,
        warningUnlisted: warningUnlisted,
        holdWarnings: holdWarnings,
        warningsScrolled: warningsScrolled,
        warningClicked: warningClicked,
        warningHeading: warningHeading
    };
}());
