/* The float window: the icon and temperature of the place the main page chose. Native code calls
 * w_init() after every load and w_weather(areaid, lat, lng) when the main page picks a place. */

function floatShow(weather, place) {
    'use strict';
    var n = nimbra;
    var tile = n.byId('tile');
    if (!tile) {
        return;
    }
    var name = weather ? n.text(weather.name) : '';
    if (!name && place) {
        name = place.name;
    }
    if (!weather) {
        tile.className = 'tile empty';
        n.byId('icon').setAttribute('src', n.weatherIcon('weather_icon', 'day', '99'));
        n.setText(n.byId('temp'), '--');
        n.setText(n.byId('place'), name || '天气');
        tile.setAttribute('title', '双击打开主窗口');
        return;
    }
    var t = n.temperature(weather.t);
    var period = n.callText('getPeriorTime');
    tile.className = 'tile';
    n.byId('icon').setAttribute('src', n.weatherIcon('weather_icon', period, weather.icon));
    n.setText(n.byId('temp'), t ? t + '°' : '--');
    n.setText(n.byId('place'), name || '天气');
    tile.setAttribute('title', name + ' ' + n.weatherName(weather.icon) + (t ? ' ' + t + '℃' : '') +
                      '\n双击打开主窗口');
}

/* The cached weather of a place, parsed; null when there is none. */
function floatCachedWeather(areaid, lat, lng) {
    'use strict';
    var w = nimbra.parseObject(nimbra.callText('getWeatherCache', [areaid, lat, lng]));
    return w && nimbra.text(w.areaid) === areaid ? w : null;
}

function w_init() {
    'use strict';
    var n = nimbra;
    var state = n.parseObject(n.callText('getTovaliCache')) || {};
    var places = n.callList('getSubscribies');
    var chosen = null;
    for (var i = 0; i < places.length; ++i) {
        var p = n.parsePlace(places[i]);
        if (p && (!chosen || p.areaid === n.text(state.current))) {
            chosen = p;
        }
    }
    floatShow(chosen ? floatCachedWeather(chosen.areaid, chosen.lat, chosen.lng) : null, chosen);
}

function w_weather(areaid, lat, lng) {
    'use strict';
    var id = nimbra.text(areaid);
    var la = Number(lat);
    var ln = Number(lng);
    // The bridge takes only finite numbers for a place.
    floatShow(isFinite(la) && isFinite(ln) ? floatCachedWeather(id, la, ln) : null, null);
}
