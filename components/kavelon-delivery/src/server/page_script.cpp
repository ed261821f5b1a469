/*
 * Holds the static style and scripts of the transfer page and builds the table of translated texts
 * they use. The page must define TOKEN and T before these scripts, because the request headers are
 * built from TOKEN as soon as the script loads. The size functions fill placeholders in T's texts,
 * and the saving script calls them to show progress. Class names, element ids and data attributes
 * are a contract with the markup in pages.cpp, so a rename has to be made on both sides.
 */
#include "server/page_parts.hpp"

#include "kavelon_delivery/server/pages.hpp"
#include "kavelon_domain/json_text.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_delivery::server::pages {

namespace parts {

// Includes its own style tags and belongs inside the head. The status text and the bar take a full
// row of the flex line, which puts them below the name and button. The script toggles "indet" on a
// bar while the total size is unknown, which fills the bar and makes it pulse in place of showing
// a share.
const std::string_view kStyle = R"STYLE(<style>
:root{color-scheme:light dark}
body{font-family:system-ui,sans-serif;margin:2rem;max-width:40rem}
button{font-size:1rem;padding:.4rem .8rem;margin:.15rem 0;cursor:pointer}
ul{padding:0}
li{display:flex;flex-wrap:wrap;align-items:center;gap:.4rem;margin:.7rem 0}
.name{font-weight:600;word-break:break-all}
.badge{font-size:.72rem;text-transform:uppercase;letter-spacing:.04em;border:1px solid currentColor;border-radius:.6rem;padding:.05rem .4rem;opacity:.75}
.size{color:#888}
.st{color:#555;font-size:.85rem;flex-basis:100%}
.note{color:#555}
.err{color:#b00}
.no{color:#b00}
.bar{flex-basis:100%;height:.4rem;background:rgba(128,128,128,.25);border-radius:.2rem;overflow:hidden}
.bar i{display:block;height:100%;width:0;background:#3b82f6;transition:width .1s linear}
.bar.indet i{width:100%;animation:pulse 1.1s ease-in-out infinite}
@keyframes pulse{0%{opacity:.25}50%{opacity:1}100%{opacity:.25}}
</style>
)STYLE";

// Must come after the list and buttons, since it looks them up as it loads. Files are fetched into
// a Blob and saved from an object URL because a plain link can't send the Authorization header.
// The query is removed from the address bar at once, and with it the pairing token. A response
// without content-length gives total 0, so the bar pulses and only the received size is shown.
// After a failed file the retry button appears; finishing replaces the page even if the revoke
// request fails.
const std::string_view kScript = R"SCRIPT(const H = {Authorization: 'Bearer ' + TOKEN};
if (location.search) history.replaceState(null, '', location.pathname);
function two(v) { return String(v).padStart(2, '0'); }
function zipName() {
  const d = new Date();
  return 'kavelon-' + d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + '_' +
    two(d.getHours()) + '-' + two(d.getMinutes()) + '-' + two(d.getSeconds()) + '.zip';
}
async function fetchProgress(url, onProgress) {
  const r = await fetch(url, {headers: H});
  if (r.status < 200 || r.status > 299) throw new Error('HTTP ' + r.status);
  const total = Number(r.headers.get('content-length')) || 0;
  if (r.body && r.body.getReader) {
    const reader = r.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      onProgress(got, total);
    }
    return new Blob(parts);
  }
  const b = await r.blob();
  onProgress(b.size, total || b.size);
  return b;
}
function save(blob, name) {
  const a = document.createElement('a');
  const url = URL.createObjectURL(blob);
  a.href = url;
  a.download = name || 'download';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
function progress(bar, st, got, total) {
  bar.classList.toggle('indet', total === 0);
  if (total) {
    bar.firstElementChild.style.width = (got * 100 / total) + '%';
    st.textContent = fmt(got) + ' / ' + fmt(total);
  } else {
    st.textContent = fmt(got);
  }
}
function failed(st, e) {
  st.classList.add('err');
  st.textContent = T.failed.replace('{error}', e.message);
}
async function saveOne(li, id, name) {
  const bar = li.querySelector('.bar'), st = li.querySelector('.st');
  const dl = li.querySelector('.dl'), rt = li.querySelector('.rt');
  bar.firstElementChild.style.width = '0%';
  st.classList.remove('err');
  st.textContent = T.starting;
  rt.hidden = true;
  dl.disabled = true;
  try {
    const blob = await fetchProgress('/files/' + encodeURIComponent(id), (g, t) => progress(bar, st, g, t));
    bar.classList.remove('indet');
    save(blob, name);
    bar.firstElementChild.style.width = '100%';
    st.textContent = T.saved.replace('{size}', fmt(blob.size));
  } catch (e) {
    bar.classList.remove('indet');
    bar.firstElementChild.style.width = '0%';
    failed(st, e);
    rt.hidden = false;
  }
  dl.disabled = false;
}
document.querySelectorAll('li[data-id]').forEach(li => {
  const go = () => saveOne(li, li.dataset.id, li.dataset.name);
  li.querySelector('.dl').addEventListener('click', go);
  li.querySelector('.rt').addEventListener('click', go);
});
document.getElementById('zip').addEventListener('click', async () => {
  const st = document.getElementById('zipnote'), bar = document.getElementById('zipbar');
  st.classList.remove('err');
  st.textContent = T.preparing;
  try {
    const blob = await fetchProgress('/zip', (g, t) => progress(bar, st, g, t));
    st.textContent = T.saved.replace('{size}', fmt(blob.size));
    save(blob, zipName());
  } catch (e) {
    bar.classList.remove('indet');
    failed(st, e);
  }
});
document.getElementById('revoke').addEventListener('click', async () => {
  try { await fetch('/revoke', {method: 'POST', headers: H}); } catch (e) {}
  const h = document.createElement('h1');
  h.textContent = T.finished;
  document.body.replaceChildren(h);
});
)SCRIPT";

}  // namespace parts

// The window's size texts (i18n::format_size): whole bytes grouped, then
// KB and MB with one decimal and GB with two, rounded half to even. Exact
// for any size below 2^53 / 100 bytes.
const std::string_view kSizeScript = R"SCRIPT(function grouped(n) {
  const s = String(n);
  return s.length > 3 ? s.slice(0, -3) + T.group + s.slice(-3) : s;
}
function fixed(n, unit, places) {
  const m = n * (places === 1 ? 10 : 100);
  let q = Math.floor(m / unit);
  const r = m - q * unit;
  if (2 * r > unit || (2 * r === unit && q % 2 === 1)) q++;
  const s = String(q).padStart(places + 1, '0');
  return s.slice(0, -places) + T.point + s.slice(-places);
}
function fmt(n) {
  if (n < 1024) return T.b.replace('{bytes}', grouped(n));
  if (n < 1048576) return T.kb.replace('{arg0}', fixed(n, 1024, 1));
  if (n < 1073741824) return T.mb.replace('{arg0}', fixed(n, 1048576, 1));
  return T.gb.replace('{arg0}', fixed(n, 1073741824, 2));
}
)SCRIPT";

// Returns a JSON object that the page inserts as the value of T, so each name here must match a T
// property used in the scripts. Placeholders such as {size} and {error} are left unfilled, for the
// script to replace in the browser.
std::string script_texts(i18n::Lang lang) {
    namespace k = i18n::keys;
    // The translation and formatting calls below take no language, so they depend on the one set
    // here for the length of this function.
    const i18n::ScopedLang in(lang);
    // The separators are cut out of formatted samples. If 1000 is written "1,000", its size is 5
    // and substr(1, 1) gives the comma; a two-byte separator makes the size 6 and gives both
    // bytes, and "1000" without grouping gives an empty text. From "0.5" the single byte after the
    // zero is the point. With these the browser writes 1000 bytes as "1,000", and 1536 bytes as 15
    // tenths of a KB, "1.5".
    const std::pair<std::string_view, std::string> texts[] = {
        {"starting", std::string(i18n::tr(k::starting_dots))},
        {"preparing", std::string(i18n::tr(k::preparing_dots))},
        {"saved", std::string(i18n::tr(k::saved_size))},
        {"failed", std::string(i18n::tr(k::failed_error))},
        {"finished", std::string(i18n::tr(k::transfer_finished))},
        {"b", std::string(i18n::tr(k::bytes_b))},
        {"kb", std::string(i18n::tr(k::arg0_kb))},
        {"mb", std::string(i18n::tr(k::arg0_mb))},
        {"gb", std::string(i18n::tr(k::arg0_gb))},
        // The separators as the number formatter writes them.
        {"group", i18n::format_int(1000).substr(1, i18n::format_int(1000).size() - 4)},
        {"point", i18n::format_decimal(0.5, 1).substr(1, 1)},
    };
    std::string out = "{";
    for (const auto& [name, text] : texts) {
        // Only the opening brace is there before the first entry, so a size above 1 means a comma
        // is due.
        if (out.size() > 1) out += ',';
        // Both names and texts are escaped, so quotes or line breaks in a translation can't end
        // the string literal early.
        kavelon_domain::append_json_string(out, name);
        out += ':';
        kavelon_domain::append_json_string(out, text);
    }
    out += '}';
    return out;
}

}  // namespace kavelon_delivery::server::pages
