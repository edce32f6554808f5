/* A warning toast (alarm.html) or alarm-centre card (alarmfull.html). Native code sets the global
 * AID to the warning's id and calls w_alarm_new(); the page shows the warning the main page
 * cached under that id. One control closes it for good, one puts it off for now; either also
 * closes the other kind of window of the same warning. It never closes itself on a timer. The
 * body's data-close-slot names the bridge slot that closes this window. */

var AID = '';

function alarmCloseSlot() {
    'use strict';
    var slot = document.body ? document.body.getAttribute('data-close-slot') : '';
    return slot === 'alarm_center_close' ? 'alarm_center_close' : 'alarm_close';
}

/* Closes this window through the bridge, then the other kind's window of the same warning, so
 * that a warning goes away once; `save` true records the warning as dealt with, false puts it
 * off (it comes back later while in force). */
function alarmClose(save) {
    'use strict';
    var id = nimbra.text(AID);
    if (id) {
        var own = alarmCloseSlot();
        var other = own === 'alarm_close' ? 'alarm_center_close' : 'alarm_close';
        nimbra.call(own, [id, save === true], null);
        nimbra.call(other, [id, save === true], null);
    }
}

function alarmShow(warning) {
    'use strict';
    var n = nimbra;
    var box = n.byId('alarm');
    if (!box) {
        return;
    }
    if (!warning) {
        box.className = 'alarm level-0';
        n.setText(n.byId('heading'), '气象预警');
        n.setText(n.byId('title'), '预警详情暂不可用');
        n.setText(n.byId('text'), '这条预警已解除或尚未送达，可直接关闭。');
        n.setText(n.byId('issued'), '');
        n.setText(n.byId('place'), '');
        return;
    }
    var kind = n.kindName(warning.kind);
    box.className = 'alarm level-' + warning.level;
    n.byId('mark').setAttribute('src', 'res:images/alarm/level_' + warning.level + '.png');
    n.setText(n.byId('heading'),
              (warning.name ? warning.name + ' · ' : '') + (kind || '') + n.levelName(warning.level) + '预警');
    n.setText(n.byId('title'), warning.title || (kind + n.levelName(warning.level) + '预警'));
    n.setText(n.byId('text'), warning.text);
    n.setText(n.byId('issued'), warning.issued ? n.shortTime(warning.issued) + ' 发布' : '');
    n.setText(n.byId('place'), warning.name);
    // Warnings of the two highest levels open their card by themselves.
    var details = n.byId('details');
    if (details) {
        details.style.display = warning.level >= 3 ? 'none' : '';
    }
    document.title = warning.title || '预警';
}

function w_alarm_new() {
    'use strict';
    var id = nimbra.text(AID);
    var warning = id ? nimbra.parseWarning(nimbra.callText('getEmergencyCache', [id])) : null;
    alarmShow(warning && warning.id === id && !warning.cancel ? warning : null);
}

(function () {
    'use strict';
    function onClick(id, handler) {
        var node = nimbra.byId(id);
        if (node) {
            node.onclick = handler;
        }
    }
    onClick('done', function () { alarmClose(true); });
    onClick('later', function () { alarmClose(false); });
    onClick('details', function () {
        var id = nimbra.text(AID);
        if (id) {
            nimbra.call('alarm_center', [id], null);
        }
    });
}());
