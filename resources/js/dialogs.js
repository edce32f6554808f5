/* The main page's pop-ups and modal dialogs: the add-city search, the menu and share pop-ups, the
 * warning details, removing a place, the warning kinds, do-not-disturb and the weather debug
 * preview. Native code hears of each pop-up and modal dialog through popup_open and modal_open.
 * The dialogs sit inside the window's dialog rectangle. */

var pageDialogs = (function () {
    'use strict';
    var n = nimbra;
    var state = pageState.state;

    var SHARE_URL = 'http://www.weather.com.cn/weather/';

    var ui = {
        popup: '', // the id of the open pop-up
        dropDown: null, // the open list of a page-drawn drop-down
        dialogs: [] // the open dialogs, the topmost last
    };

    function openPopup(id) {
        if (ui.popup === id) {
            closePopup();
            return;
        }
        closePopup();
        var node = n.byId(id);
        if (!node) {
            return;
        }
        node.className = node.className + ' open';
        ui.popup = id;
        n.call('popup_open', [true], null);
    }

    function closePopup() {
        if (!ui.popup) {
            return;
        }
        var node = n.byId(ui.popup);
        if (node) {
            node.className = node.className.replace(/ open/g, '');
        }
        ui.popup = '';
        n.call('popup_open', [false], null);
    }

    /* Opens a modal dialog: {title, build(body), buttons: [{label, primary, action}]}. An action
     * that returns false keeps the dialog open. Dialogs stack; the topmost one shows. */
    function openDialog(spec) {
        closePopup();
        ui.dialogs.push(spec);
        if (ui.dialogs.length === 1) {
            n.call('modal_open', [true], null);
        }
        renderDialog();
    }

    function closeDialog() {
        if (!ui.dialogs.length) {
            return;
        }
        ui.dialogs.pop();
        if (!ui.dialogs.length) {
            n.call('modal_open', [false], null);
        }
        renderDialog();
    }

    function renderDialog() {
        closeDropDown();
        var overlay = n.byId('overlay');
        var dialog = n.byId('dialog');
        var spec = ui.dialogs[ui.dialogs.length - 1];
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
            if (!keep && ui.dialogs[ui.dialogs.length - 1] === spec) {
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

    /* The detail of warning `id` while it is in force, read from the bridge's cache. */
    function showWarning(id) {
        var w = state.warnings.has(id) ? n.parseWarning(n.callText('getEmergencyCache', [id])) : null;
        if (!w) {
            return;
        }
        openDialog({
            title: pageRender.warningHeading(w),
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
        for (var i = 0; i < ui.dialogs.length; ++i) {
            if (ui.dialogs[i].id !== id) {
                kept.push(ui.dialogs[i]);
            }
        }
        if (kept.length === ui.dialogs.length) {
            return;
        }
        ui.dialogs = kept;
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
                        pageRender.notice('尚未连接服务器，请稍后再试');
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
            if (ui.dropDown === list) {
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
        ui.dropDown = list;
    }

    function closeDropDown() {
        if (ui.dropDown) {
            ui.dropDown.className = 'select-list';
            ui.dropDown = null;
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
        pageState.readDoNotDisturb();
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
                    pageState.saveDoNotDisturb(mode, controls.all.checked);
                    pageRender.renderDoNotDisturb();
                    pageRender.notice('免打扰设置已保存');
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
        var chosen = pageState.chosenKinds();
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
                    pageState.chooseKinds(codes, inputs.length);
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
        var place = pageState.currentPlace();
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
                    if (n.owns(n.WEATHER_NAMES, code)) {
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
                    var w = pageState.cachedWeather(place);
                    var current = parseInt(n.weatherCode(w ? w.icon : ''), 10);
                    n.call('weatherDebug', [place.areaid, place.lat, place.lng, current, parseInt(select.value, 10)], null);
                } }
            ]
        });
    }

    /* ---------------------------------------------------------------- the add-city search */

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
            if (pageState.findPlace(a.areaid)) {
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
            pageState.addPlace(area);
            pageRender.notice('正在添加 ' + area.name + '…');
        };
        return item;
    }

    /* The add-city pop-up, with the search cleared. */
    function openAdd() {
        openPopup('popup-add');
        if (ui.popup === 'popup-add') {
            n.byId('add-search').value = '';
            renderSearch();
            n.byId('add-search').focus();
        }
    }

    /* The catalogue has arrived: an open search shows its places. */
    function catalogueArrived() {
        if (ui.popup === 'popup-add') {
            renderSearch();
        }
    }

    /* ---------------------------------------------------------------- share */

    function share(kind) {
        closePopup();
        var place = pageState.currentPlace();
        var w = pageState.cachedWeather(place);
        if (!w) {
            pageRender.notice('暂无可分享的天气');
            return;
        }
        var today = pageState.dayList()[0];
        var f = today ? pageState.forecastFor(w, today.month, today.day) : null;
        var content = '【Varnoth 天气】' + pageState.weatherSummary(place, w) + (n.text(w.wind) ? '，' + n.text(w.wind) : '') +
            (f ? '，今天 ' + pageState.range(f) : '') + '。';
        n.call('weatherShare', [kind, content, SHARE_URL + encodeURIComponent(place.areaid) + '.shtml'], null);
    }

    /* Escape closes the open drop-down, else the topmost dialog, else the pop-up. */
    function escape() {
        if (ui.dropDown) {
            closeDropDown();
        } else if (ui.dialogs.length) {
            closeDialog();
        } else {
            closePopup();
        }
    }

    /* A click outside closes the open drop-down and pop-up. */
    function clickedOutside() {
        closeDropDown();
        closePopup();
    }

    return {
        openPopup: openPopup,
        openAdd: openAdd,
        escape: escape,
        clickedOutside: clickedOutside,
        showMessage: showMessage,
        showWarning: showWarning,
        dropWarningDialogs: dropWarningDialogs,
        confirmRemove: confirmRemove,
        showDoNotDisturb: showDoNotDisturb,
        showKinds: showKinds,
        showDebug: showDebug,
        renderSearch: renderSearch,
        catalogueArrived: catalogueArrived,
        share: share
    };
}());
