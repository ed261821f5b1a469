#include "kavelon_delivery/server/pages.hpp"

#include "kavelon_delivery/server/responses.hpp"
#include "kavelon_domain/json_text.hpp"

namespace kavelon_delivery::server::pages {
namespace {

using responses::html_escape;

constexpr std::string_view kTemplate = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Kavelon · transfer</title>
<style>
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
</head>
<body>
<h1>Kavelon</h1>
<p class="note">Confirmation code: <strong>__FINGERPRINT__</strong> · __TOTAL__ files · __BYTES__ B</p>
<p>Tap a file to save it, or download everything as a ZIP.</p>
<p><button id="zip">Download all (.zip)</button> <span class="st" id="zipnote"></span></p>
<div class="bar" id="zipbar"><i></i></div>
<ul>__ROWS__</ul>
<p><button id="revoke" class="no">Finish and close the session</button></p>
<script>
const TOKEN = __TOKEN__;
const H = {Authorization: 'Bearer ' + TOKEN};
if (location.search) history.replaceState(null, '', location.pathname);
function fmt(n) {
  const u = ['B', 'KB', 'MB', 'GB', 'TB'];
  let i = 0;
  while (n >= 1024 && i < u.length - 1) { n /= 1024; i++; }
  return (i === 0 ? String(n) : n.toFixed(1)) + ' ' + u[i];
}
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
async function saveOne(li, id, name) {
  const bar = li.querySelector('.bar'), st = li.querySelector('.st');
  const dl = li.querySelector('.dl'), rt = li.querySelector('.rt');
  bar.firstElementChild.style.width = '0%';
  st.classList.remove('err');
  st.textContent = 'Starting…';
  rt.hidden = true;
  dl.disabled = true;
  try {
    const blob = await fetchProgress('/files/' + encodeURIComponent(id), (g, t) => progress(bar, st, g, t));
    bar.classList.remove('indet');
    save(blob, name);
    bar.firstElementChild.style.width = '100%';
    st.textContent = 'Saved · ' + fmt(blob.size);
  } catch (e) {
    bar.classList.remove('indet');
    bar.firstElementChild.style.width = '0%';
    st.classList.add('err');
    st.textContent = 'Failed: ' + e.message;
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
  st.textContent = 'Preparing…';
  try {
    const blob = await fetchProgress('/zip', (g, t) => progress(bar, st, g, t));
    st.textContent = 'Saved · ' + fmt(blob.size);
    save(blob, zipName());
  } catch (e) {
    bar.classList.remove('indet');
    st.classList.add('err');
    st.textContent = 'Failed: ' + e.message;
  }
});
document.getElementById('revoke').addEventListener('click', async () => {
  try { await fetch('/revoke', {method: 'POST', headers: H}); } catch (e) {}
  document.body.innerHTML = '<h1>Transfer finished<\/h1>';
});
</script>
</body>
</html>
)PAGE";

std::string_view badge(DeliveryVariant v) {
    switch (v) {
        case DeliveryVariant::Original: return "original";
        case DeliveryVariant::Edited: return "edited";
        case DeliveryVariant::OriginalAndEdited: return "original+edited";
        case DeliveryVariant::SourceArchive: return "archive";
        case DeliveryVariant::ZipSelection: return "zip";
    }
    return "original";
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

const std::string_view kIndexPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>Kavelon</title></head>"
    "<body><h1>Kavelon</h1><p>Scan the QR code shown in Kavelon, or enter the pairing code.</p>"
    "<form action=\"/pair\" method=\"get\"><input name=\"token\" placeholder=\"pairing token\" autofocus>"
    "<button type=\"submit\">Pair</button></form>"
    "<p>Nothing is uploaded to a server: this device pulls the photos directly.</p></body></html>";

std::string transfer_page(std::string_view fingerprint, std::string_view access_token, const Manifest& manifest) {
    std::string rows;
    std::uint64_t bytes = 0;
    for (const auto& e : manifest.entries()) {
        const std::string name = html_escape(e.name);
        rows += "<li data-id=\"" + html_escape(e.id.str()) + "\" data-name=\"" + name + "\"><span class=\"name\">" +
                name + "</span><span class=\"badge\">" + std::string(badge(e.variant)) +
                "</span><span class=\"size\">" + std::to_string(e.size) +
                " B</span><button class=\"dl\">Save</button><button class=\"rt\" hidden>Retry</button>"
                "<span class=\"st\"></span><div class=\"bar\"><i></i></div></li>";
        bytes = bytes > UINT64_MAX - e.size ? UINT64_MAX : bytes + e.size;
    }
    std::string token;
    kavelon_domain::append_json_string(token, access_token);
    std::string page(kTemplate);
    replace_all(page, "__TOKEN__", token);
    replace_all(page, "__FINGERPRINT__", html_escape(fingerprint));
    replace_all(page, "__TOTAL__", std::to_string(manifest.entries().size()));
    replace_all(page, "__BYTES__", std::to_string(bytes));
    replace_all(page, "__ROWS__", rows);
    return page;
}

}  // namespace kavelon_delivery::server::pages
