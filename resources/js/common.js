/* Helpers every page of nimbra shares: the bridge, server texts, weather codes, warning levels,
 * do-not-disturb rules and safe DOM building. Plain ES5. Server and user texts only ever reach
 * the page through textContent. */
var nimbra = (function () {
    'use strict';

    var WEATHER_NAMES = {
        '00': '晴', '01': '多云', '02': '阴', '03': '阵雨', '04': '雷阵雨', '05': '雷阵雨伴有冰雹',
        '06': '雨夹雪', '07': '小雨', '08': '中雨', '09': '大雨', '10': '暴雨', '11': '大暴雨',
        '12': '特大暴雨', '13': '阵雪', '14': '小雪', '15': '中雪', '16': '大雪', '17': '暴雪',
        '18': '雾', '19': '冻雨', '20': '沙尘暴', '21': '小到中雨', '22': '中到大雨', '23': '大到暴雨',
        '24': '暴雨到大暴雨', '25': '大暴雨到特大暴雨', '26': '小到中雪', '27': '中到大雪',
        '28': '大到暴雪', '29': '浮尘', '30': '扬沙', '31': '强沙尘暴', '32': '浓雾', '33': '雪',
        '53': '霾'
    };

    var KIND_NAMES = {
        '01': '台风', '02': '暴雨', '03': '暴雪', '04': '寒潮', '05': '大风', '06': '沙尘暴', '07': '高温',
        '08': '干旱', '09': '雷电', '10': '冰雹', '11': '霜冻', '12': '大雾', '13': '霾', '14': '道路结冰'
    };

    var LEVELS = {
        1: { name: '蓝色', colour: '#1e6fd9' },
        2: { name: '黄色', colour: '#e0a800' },
        3: { name: '橙色', colour: '#f07c00' },
        4: { name: '红色', colour: '#d81e06' }
    };

    var WEEKDAYS = ['', '周一', '周二', '周三', '周四', '周五', '周六', '周日'];

    /* ---- tables keyed by texts from outside ---- */

    /* Whether `object` has `key` as its own property, whatever keys it holds itself. */
    function owns(object, key) {
        return Object.prototype.hasOwnProperty.call(object, key);
    }

    /* A table keyed by any text: ids and area ids from the server are opaque, so none of them
     * ("__proto__", "hasOwnProperty", "constructor", ...) may reach or shadow what an object
     * holds itself. Keys are stored with a prefix in an object without a prototype. */
    function Table() {
        this.entries = Object.create(null);
    }

    Table.prototype.has = function (key) {
        return owns(this.entries, '#' + key);
    };

    Table.prototype.get = function (key) {
        return this.has(key) ? this.entries['#' + key] : undefined;
    };

    Table.prototype.set = function (key, value) {
        this.entries['#' + key] = value;
    };

    Table.prototype.remove = function (key) {
        delete this.entries['#' + key];
    };

    /* The keys, in the order they were added. */
    Table.prototype.keys = function () {
        var keys = [];
        for (var stored in this.entries) {
            if (owns(this.entries, stored)) {
                keys.push(stored.slice(1));
            }
        }
        return keys;
    };

    function table() {
        return new Table();
    }

    /* ---- the bridge ---- */

    function bridge() {
        var b = window.BBCaller;
        return b ? b : null;
    }

    /* Calls slot `name` of "BBCaller" with `args`; `fallback` when there is no bridge (yet) or no
     * such slot, or when the result is missing. */
    function call(name, args, fallback) {
        var b = bridge();
        if (!b || typeof b[name] !== 'function') {
            return fallback;
        }
        var result = b[name].apply(b, args || []);
        return result === undefined || result === null ? fallback : result;
    }

    function callText(name, args) {
        return text(call(name, args, ''));
    }

    function callList(name, args) {
        var list = call(name, args, []);
        var out = [];
        if (list && typeof list.length === 'number') {
            for (var i = 0; i < list.length; ++i) {
                out.push(text(list[i]));
            }
        }
        return out;
    }

    /* ---- texts ---- */

    function text(value) {
        return value === undefined || value === null ? '' : String(value);
    }

    /* A JSON object from a server or settings text; null for anything else. */
    function parseObject(source) {
        var value;
        try {
            value = JSON.parse(text(source));
        } catch (e) {
            return null;
        }
        return value && typeof value === 'object' && !(value instanceof Array) ? value : null;
    }

    function parseArray(source) {
        var value;
        try {
            value = JSON.parse(text(source));
        } catch (e) {
            return null;
        }
        return value instanceof Array ? value : null;
    }

    function isNumber(value) {
        return typeof value === 'number' && isFinite(value);
    }

    /* A place {areaid, name, lat, lng} from an object text; null when it is not one. */
    function parsePlace(source) {
        var o = typeof source === 'object' && source !== null ? source : parseObject(source);
        if (!o || !text(o.areaid) || !isNumber(o.lat) || !isNumber(o.lng)) {
            return null;
        }
        return { areaid: text(o.areaid), name: text(o.name) || text(o.areaid), lat: o.lat, lng: o.lng };
    }

    /* The weather code as the image set names it: two digits, '99' when unknown. */
    function weatherCode(code) {
        var c = text(code);
        return owns(WEATHER_NAMES, c) ? c : '99';
    }

    function weatherName(code) {
        var c = weatherCode(code);
        return c === '99' ? '暂无数据' : WEATHER_NAMES[c];
    }

    function weatherIcon(folder, period, code) {
        var p = period === 'night' ? 'night' : 'day';
        return 'res:images/' + folder + '/icon_weather_' + p + '_' + weatherCode(code) + '.png';
    }

    /* A temperature text ("-5"); '' when the text is not one. */
    function temperature(value) {
        var t = text(value);
        return /^-?\d{1,3}$/.test(t) ? t : '';
    }

    /* The level 1 to 4 of a warning; anything else counts as the most severe. */
    function level(value) {
        var n = typeof value === 'number' ? value : parseInt(text(value), 10);
        return n === 1 || n === 2 || n === 3 || n === 4 ? n : 4;
    }

    function levelName(value) {
        return LEVELS[level(value)].name;
    }

    function kindName(code) {
        var c = text(code);
        return owns(KIND_NAMES, c) ? KIND_NAMES[c] : '';
    }

    /* A warning {id, areaid, name, kind, level, title, text, issued, cancel} from a server text;
     * null when it has no id. */
    function parseWarning(source) {
        return warningFrom(parseObject(source));
    }

    /* The warning of a parsed server text `o` (see parseWarning); null when it has no id. */
    function warningFrom(o) {
        if (!o || !text(o.id)) {
            return null;
        }
        return {
            id: text(o.id),
            areaid: text(o.areaid),
            name: text(o.name),
            kind: text(o.kind),
            level: level(o.level),
            title: text(o.title),
            text: text(o.text),
            issued: text(o.issued),
            cancel: o.cancel === true
        };
    }

    /* ---- date and time ---- */

    /* The bridge's getDateTime() text "2015,03,07,6,09,05,02" as numbers; null when unreadable. */
    function parseDateTime(source) {
        var parts = text(source).split(',');
        if (parts.length !== 7) {
            return null;
        }
        var n = [];
        for (var i = 0; i < 7; ++i) {
            if (!/^\d+$/.test(parts[i])) {
                return null;
            }
            n.push(parseInt(parts[i], 10));
        }
        return { year: n[0], month: n[1], day: n[2], weekday: n[3], hour: n[4], minute: n[5], second: n[6] };
    }

    function pad(n) {
        return n < 10 ? '0' + n : String(n);
    }

    /* The local time now as "yyyy-MM-dd hh:mm:ss", from the bridge when it is there. */
    function nowText() {
        var t = parseDateTime(callText('getDateTime'));
        if (!t) {
            var d = new Date();
            t = { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate(),
                  hour: d.getHours(), minute: d.getMinutes(), second: d.getSeconds() };
        }
        return t.year + '-' + pad(t.month) + '-' + pad(t.day) + ' ' + pad(t.hour) + ':' + pad(t.minute) + ':' +
            pad(t.second);
    }

    /* Minutes since midnight of an "hh:mm" text; -1 when it is not one. */
    function minutesOf(hhmm) {
        var m = /^(\d{2}):(\d{2})$/.exec(text(hhmm));
        if (!m) {
            return -1;
        }
        var h = parseInt(m[1], 10);
        var min = parseInt(m[2], 10);
        return h < 24 && min < 60 ? h * 60 + min : -1;
    }

    /* "05-20 14:00" from "2024-05-20 14:00:00"; the text itself when it has another form. */
    function shortTime(stamp) {
        var m = /^\d{4}-(\d{2})-(\d{2}) (\d{2}):(\d{2})/.exec(text(stamp));
        return m ? m[1] + '-' + m[2] + ' ' + m[3] + ':' + m[4] : text(stamp);
    }

    function weekdayName(n) {
        return WEEKDAYS[n] || '';
    }

    /* ---- do-not-disturb ---- */

    /* The "DoNotDisturbMode" text as {minLevel, quietFrom, quietTo}, defaults filled in. */
    function parseMode(source) {
        var o = parseObject(source) || {};
        var min = o.minLevel === 1 || o.minLevel === 2 || o.minLevel === 3 || o.minLevel === 4 ? o.minLevel : 1;
        var from = minutesOf(o.quietFrom) >= 0 ? text(o.quietFrom) : '';
        var to = minutesOf(o.quietTo) >= 0 ? text(o.quietTo) : '';
        return { minLevel: min, quietFrom: from, quietTo: to };
    }

    function modeText(mode) {
        return JSON.stringify({ minLevel: mode.minLevel, quietFrom: mode.quietFrom, quietTo: mode.quietTo });
    }

    /* Whether `minute` (since midnight) lies in the quiet hours of `mode`. */
    function inQuietHours(mode, minute) {
        var from = minutesOf(mode.quietFrom);
        var to = minutesOf(mode.quietTo);
        if (from < 0 || to < 0 || from === to || minute < 0) {
            return false;
        }
        return from < to ? minute >= from && minute < to : minute >= from || minute < to;
    }

    /* Whether a warning of `warningLevel` may pop up a window now. */
    function mayPopUp(warningLevel, all, mode, minute) {
        if (all) {
            return false;
        }
        var l = level(warningLevel);
        if (l < mode.minLevel) {
            return false;
        }
        return !(inQuietHours(mode, minute) && l < 4);
    }

    /* The same decision with the settings and the clock read through the bridge. */
    function mayPopUpNow(warningLevel) {
        return popUpRuleNow()(warningLevel);
    }

    /* What the rule says of a reminder of a warning of `warningLevel` at `t` (parseDateTime's
     * form; null when unknown): true when it may pop up now; otherwise the milliseconds until the
     * quiet hours that hold it end, or false when only a change of the settings lets it (do not
     * disturb at all, a level below the minimum, no clock). */
    function reminderRule(warningLevel, all, mode, t) {
        var minute = t ? t.hour * 60 + t.minute : -1;
        if (mayPopUp(warningLevel, all, mode, minute)) {
            return true;
        }
        if (all || level(warningLevel) < mode.minLevel || !t) {
            return false;
        }
        var dayMs = 24 * 3600 * 1000;
        var nowMs = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000;
        return (minutesOf(mode.quietTo) * 60000 - nowMs + dayMs) % dayMs;
    }

    /* The same answer with the settings and the clock read through the bridge. */
    function reminderRuleNow(warningLevel) {
        return reminderRule(warningLevel, call('getDoNotDisturbAll', [], false) === true,
            parseMode(callText('getDoNotDisturbMode')), parseDateTime(callText('getDateTime')));
    }

    /* The decision of mayPopUpNow as a function of the level, with the settings and the clock
     * read once: for a run of warnings taken in at once. */
    function popUpRuleNow() {
        var t = parseDateTime(callText('getDateTime'));
        var minute = t ? t.hour * 60 + t.minute : -1;
        var all = call('getDoNotDisturbAll', [], false) === true;
        var mode = parseMode(callText('getDoNotDisturbMode'));
        return function (warningLevel) {
            return mayPopUp(warningLevel, all, mode, minute);
        };
    }

    /* ---- DOM ---- */

    function byId(id) {
        return document.getElementById(id);
    }

    /* A new element with class `className` and, when given, the text `content`. */
    function el(tag, className, content) {
        var node = document.createElement(tag);
        if (className) {
            node.className = className;
        }
        if (content !== undefined && content !== null) {
            node.textContent = text(content);
        }
        return node;
    }

    function setText(node, content) {
        if (node) {
            node.textContent = text(content);
        }
    }

    function clear(node) {
        while (node && node.firstChild) {
            node.removeChild(node.firstChild);
        }
    }

    function image(src, className) {
        var img = document.createElement('img');
        img.setAttribute('src', src);
        if (className) {
            img.className = className;
        }
        img.setAttribute('alt', '');
        return img;
    }

    return {
        WEATHER_NAMES: WEATHER_NAMES,
        KIND_NAMES: KIND_NAMES,
        LEVELS: LEVELS,
        owns: owns,
        table: table,
        call: call,
        callText: callText,
        callList: callList,
        text: text,
        parseObject: parseObject,
        parseArray: parseArray,
        parsePlace: parsePlace,
        parseWarning: parseWarning,
        warningFrom: warningFrom,
        weatherCode: weatherCode,
        weatherName: weatherName,
        weatherIcon: weatherIcon,
        temperature: temperature,
        level: level,
        levelName: levelName,
        kindName: kindName,
        parseDateTime: parseDateTime,
        nowText: nowText,
        minutesOf: minutesOf,
        shortTime: shortTime,
        weekdayName: weekdayName,
        pad: pad,
        parseMode: parseMode,
        modeText: modeText,
        inQuietHours: inQuietHours,
        mayPopUp: mayPopUp,
        mayPopUpNow: mayPopUpNow,
        popUpRuleNow: popUpRuleNow,
        reminderRule: reminderRule,
        reminderRuleNow: reminderRuleNow,
        byId: byId,
        el: el,
        setText: setText,
        clear: clear,
        image: image
    };
}());
