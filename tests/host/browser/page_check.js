// Injected by report_page_test.sh at the end of a copy of report.html: measures the page as the
// browser laid it out and appends a pre element "page-check" holding "ok: ..." or one problem
// per line. `figures` (report.json) is defined before this script by the driver, and, for the
// figures measured on a conversion, `output`: the conversion's output samples for an impulse of
// `amplitude` at input frame `impulseAt`, its up factor and the `checks` to make against it.
(function () {
  const problems = [];
  const note = (text) => problems.push(text);
  // The transform of `values` zero-padded to `size` points (a power of two): its real and
  // imaginary parts, radix 2.
  const transform = (values, size) => {
    const re = new Float64Array(size), im = new Float64Array(size);
    re.set(values);
    for (let i = 1, j = 0; i < size; ++i) {
      let bit = size >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) { const t = re[i]; re[i] = re[j]; re[j] = t; }
    }
    const cos = new Float64Array(size / 2), sin = new Float64Array(size / 2);
    for (let k = 0; k < size / 2; ++k) { cos[k] = Math.cos(2 * Math.PI * k / size); sin[k] = -Math.sin(2 * Math.PI * k / size); }
    for (let len = 2; len <= size; len <<= 1) {
      const step = size / len, half = len / 2;
      for (let i = 0; i < size; i += len) {
        for (let k = 0; k < half; ++k) {
          const a = i + k, b = a + half, wr = cos[k * step], wi = sin[k * step];
          const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
          re[b] = re[a] - tr; im[b] = im[a] - ti; re[a] += tr; im[a] += ti;
        }
      }
    }
    return [re, im];
  };
  const pictures = Array.from(document.querySelectorAll("svg.plot"));
  // The converter's page (--rate) has no impulse response of the effect.
  if (pictures.length < (figures.job === "rate" ? 3 : 4)) note("only " + pictures.length + " pictures");
  const overlap = (a, b) =>
    Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
  for (const svg of pictures) {
    const id = svg.id || "(no id)";
    const frame = svg.getBoundingClientRect();
    if (frame.width < 200 || frame.height < 100) note(id + ": the picture is not drawn (" + frame.width + "x" + frame.height + ")");
    const curves = Array.from(svg.querySelectorAll(".curve"));
    if (curves.length === 0) note(id + ": no curve");
    for (const curve of curves) {
      const points = curve.points ? curve.points.numberOfItems : 0;
      const box = curve.getBBox();
      if (points < 2 || (box.width < 1 && box.height < 1)) note(id + ": an empty curve (" + points + " points)");
      if (box.height < 1) note(id + ": a flat curve (nothing of it above the floor?)");
    }
    const texts = Array.from(svg.querySelectorAll("text")).map((t) => ({ text: t.textContent, box: t.getBoundingClientRect() }));
    for (const t of texts) {
      if (t.box.width === 0 || t.box.height === 0) note(id + ": '" + t.text + "' is not rendered");
      if (t.box.left < frame.left - 0.5 || t.box.right > frame.right + 0.5 || t.box.top < frame.top - 0.5 ||
          t.box.bottom > frame.bottom + 0.5) {
        note(id + ": '" + t.text + "' runs outside the picture");
      }
    }
    for (let i = 0; i < texts.length; ++i) {
      for (let j = i + 1; j < texts.length; ++j) {
        if (overlap(texts[i].box, texts[j].box)) note(id + ": '" + texts[i].text + "' overlaps '" + texts[j].text + "'");
      }
    }
  }
  // Every figure on the page is report.json's, to the decimals shown.
  const rows = Array.from(document.querySelectorAll("table.figures tr[data-key]"));
  if (rows.length < 6) note("only " + rows.length + " figures");
  for (const row of rows) {
    const key = row.dataset.key, shown = row.querySelector("td.value").textContent;
    if (!(key in figures)) { note(key + ": not in report.json"); continue; }
    const value = figures[key];
    const number = shown.match(/^-?[0-9]+(\.([0-9]+))?/);
    if (value === null) {
      if (number) note(key + ": shows " + shown + " for a figure report.json does not have");
    } else if (!number || Number(value).toFixed(number[2] ? number[2].length : 0) !== number[0]) {
      note(key + ": the page shows '" + shown + "', report.json " + value);
    }
  }
  // The value shown in the figures' row whose name matches `name`, or null (noted).
  const shownFor = (name) => {
    const row = rows.find((r) => name.test(r.cells[0].textContent));
    const number = row && row.querySelector("td.value").textContent.match(/^-?[0-9]+(\.[0-9]+)?/);
    if (!number) note("no figure '" + name.source + "' on the page");
    return number ? Number(number[0]) : null;
  };
  // The figures against the output they describe, measured here.
  if (typeof output !== "undefined" && output.job !== "rate") {
    const x = output.samples;
    // The impulse response: the output from its first sample that is not zero to its last.
    let first = 0, last = x.length - 1;
    while (first < last && x[first] === 0) ++first;
    while (last > first && x[last] === 0) --last;
    const h = x.slice(first, last + 1);
    // |H(f)|² of h at f cycles per output sample, summed directly.
    const powerAt = (f) => {
      let re = 0, im = 0;
      h.forEach((v, n) => { re += v * Math.cos(2 * Math.PI * f * n); im -= v * Math.sin(2 * Math.PI * f * n); });
      return re * re + im * im;
    };
    // |H|² on the bins of an FFT of h zero-padded to 64 points per 1 / length or more (radix 2).
    const size = 1 << Math.max(16, Math.ceil(Math.log2(64 * h.length)));
    const [re, im] = transform(h, size);
    const dc = powerAt(0), binDb = (k) => 10 * Math.log10((re[k] * re[k] + im[k] * im[k]) / dc);
    if (output.checks.includes("delay")) {
      // The centroid of the squared output, against where the impulse lands without delay.
      let energy = 0, moment = 0;
      x.forEach((v, n) => { energy += v * v; moment += v * v * n; });
      const measured = moment / energy - output.impulseAt * output.up, shown = shownFor(/delay/i);
      if (shown !== null && !(Math.abs(shown - measured) <= 0.001)) {
        note("delay: the page shows " + shown + " output samples, the output measures " + measured.toFixed(4));
      }
    }
    if (output.checks.includes("images")) {
      // The least attenuation above the input's Nyquist frequency, 1 / 2L: from there on, its
      // own point summed directly.
      const from = 0.5 / output.up;
      let loudest = 10 * Math.log10(powerAt(from) / dc);
      for (let k = Math.ceil(from * size); k <= size / 2; ++k) loudest = Math.max(loudest, binDb(k));
      const shown = shownFor(/image.*attenuation/i);
      if (shown !== null && !(Math.abs(shown + loudest) <= 0.01)) {
        note("images: the page shows " + shown + " dB of attenuation above the input's Nyquist frequency, the output " +
             "measures " + (-loudest).toFixed(3));
      }
    }
    if (output.checks.includes("spectra")) {
      // In the passband the output's spectrum is the input's times the response, when both are
      // taken over the same stretch of signal: the curves as drawn (pixels turned back into kHz
      // and dB through the axes' tick labels), column by column, against the response measured
      // here.
      const svg = document.getElementById("spectra");
      const ticks = (anchor, coordinate, offset) => Array.from(svg.querySelectorAll("text.tick"))
        .filter((t) => t.getAttribute("text-anchor") === anchor)
        .map((t) => ({ px: Number(t.getAttribute(coordinate)) - offset, value: Number(t.textContent) }));
      const linear = (points) => {
        const a = points[0], b = points[points.length - 1];
        return (px) => a.value + (px - a.px) * (b.value - a.value) / (b.px - a.px);
      };
      const yTicks = ticks("end", "y", 4), kHz = linear(ticks("middle", "x", 0)), db = linear(yTicks);
      const floor = Math.max(...yTicks.map((t) => t.px)) - 0.5;  // a point drawn at the bottom is below the axis
      const [out, input] = Array.from(svg.querySelectorAll("polyline.curve")).map((c) => Array.from(c.points));
      const edge = figures.passband_edge * figures.output_rate_hz / 1000;
      let worst = 0, worstAt = 0, compared = 0;
      for (const p of input) {
        const q = out.find((o) => Math.abs(o.x - p.x) < 0.01), f = kHz(p.x);
        if (!q || f < 0.5 || f > 0.97 * edge || p.y >= floor || q.y >= floor) continue;
        const response = binDb(Math.round(f * 1000 / figures.output_rate_hz * size));
        const gap = db(q.y) - db(p.y) - response;
        ++compared;
        if (Math.abs(gap) > Math.abs(worst)) { worst = gap; worstAt = f; }
      }
      if (compared < 50) note("spectra: only " + compared + " columns of the passband compared");
      if (!(Math.abs(worst) <= 0.5)) {
        note("spectra: the output's spectrum is " + worst.toFixed(2) + " dB off the input's times the response at " +
             worstAt.toFixed(2) + " kHz");
      }
    }
  }
  // The converter's figures (--rate) against conversions at the same settings: `output.frames`
  // the frames of the conversion of the signal the page measured, `output.samples` the output for
  // an impulse of `amplitude` at input frame `impulseAt` (a multiple of M, so that an output falls
  // on it), `output.tones` the middle outputs for steady tones (`figure` names the page's figure
  // each measures).
  if (typeof output !== "undefined" && output.job === "rate") {
    const ratio = output.up / output.down, x = output.samples;
    if (output.checks.includes("delay")) {
      let energy = 0, moment = 0;
      x.forEach((v, n) => { energy += v * v; moment += v * v * n; });
      const measured = moment / energy - output.impulseAt * ratio, shown = shownFor(/delay/i);
      if (shown !== null && !(Math.abs(shown - measured) <= 0.001)) {
        note("delay: the page shows " + shown + " output samples, the output measures " + measured.toFixed(4));
      }
    }
    if (output.checks.includes("length")) {
      const shown = shownFor(/length/i);
      if (shown !== null && shown !== output.frames) {
        note("length: the page shows " + shown + ", the conversion wrote " + output.frames);
      }
    }
    if (output.checks.includes("passband")) {
      // The impulse's spectrum over M / L and the amplitude: the gain a tone keeps (what the
      // response's far bands fold onto the output's band lies 130 dB and more below it).
      const size = 1 << Math.max(16, Math.ceil(Math.log2(16 * x.length)));
      const [re, im] = transform(x, size);
      const fN = figures.lower_nyquist_hz, rate = figures.output_rate_hz, scale = 1 / (ratio * output.amplitude);
      let worst = 0, flatTo = null;
      for (let k = 0; k <= size / 2; ++k) {
        const db = 10 * Math.log10((re[k] * re[k] + im[k] * im[k]) * scale * scale), hz = k * rate / size;
        if (hz <= 0.90 * fN) worst = Math.max(worst, Math.abs(db));
        if (flatTo === null && Math.abs(db) > 0.01) flatTo = (k - 1) * rate / size / fN;
      }
      // The band's edge itself, summed directly.
      let edgeRe = 0, edgeIm = 0;
      x.forEach((v, n) => {
        edgeRe += v * Math.cos(2 * Math.PI * 0.90 * fN * n / rate);
        edgeIm -= v * Math.sin(2 * Math.PI * 0.90 * fN * n / rate);
      });
      worst = Math.max(worst, Math.abs(10 * Math.log10((edgeRe * edgeRe + edgeIm * edgeIm) * scale * scale)));
      const shownError = shownFor(/passband error to 0\.90/i), shownFlat = shownFor(/flat within/i);
      // Coming down in rate, the impulse's output also holds the response beyond the output's band,
      // folded onto it: up to the preset's rejection against the gain at the band's edge.
      const folded = 20 * Math.log10(1 + 2 * Math.pow(10, (worst - figures.preset_rejection_db) / 20));
      if (shownError !== null && !(Math.abs(shownError - worst) <= 0.0002 + folded)) {
        note("passband: the page shows an error of " + shownError + " dB to 0.90, the output measures " + worst.toFixed(5));
      }
      if (shownFlat !== null && !(Math.abs(shownFlat - flatTo) <= 0.002)) {
        note("passband: the page shows it flat to " + shownFlat + ", the output measures " + flatTo.toFixed(4));
      }
    }
    if (output.checks.includes("tones")) {
      // Each tone's output as bench/conv_quality.cpp measures a converter's: the middle n samples
      // (the first power of two of 4 s or more), a Kaiser window of beta 30, a component's power the
      // sum of 33 bins about it.
      const besselI0 = (v) => {
        let sum = 1, term = 1;
        for (let k = 1; k < 500; ++k) { term *= (v / (2 * k)) * (v / (2 * k)); sum += term; if (term < sum * 1e-17) break; }
        return sum;
      };
      const lobe = 16, rate = figures.output_rate_hz;
      let n = 1 << 10;
      while (n < 4 * rate && n < (1 << 20)) n *= 2;
      for (const tone of output.tones) {
        const y = tone.samples, start = (y.length - n) >> 1, w = new Float64Array(n);
        if (start < 0) { note("tones: only " + y.length + " samples at " + tone.hz + " Hz"); continue; }
        let sumW2 = 0;
        const i0 = besselI0(30);
        for (let i = 0; i < n; ++i) {
          const r = 2 * i / n - 1, v = besselI0(30 * Math.sqrt(Math.max(0, 1 - r * r))) / i0;
          w[i] = y[start + i] * v;
          sumW2 += v * v;
        }
        const [re, im] = transform(w, n);
        const power = new Float64Array(n / 2 + 1);
        for (let k = 0; k <= n / 2; ++k) power[k] = re[k] * re[k] + im[k] * im[k];
        const sum = (lo, hi) => { let s = 0; for (let k = Math.max(lo, 0); k <= Math.min(hi, n / 2); ++k) s += power[k]; return s; };
        const t = Math.round(tone.hz * n / rate);
        let measured;
        if (tone.figure === "thdn") {
          const band = Math.min(Math.round(figures.lower_nyquist_hz * n / rate), n / 2);
          measured = 10 * Math.log10((sum(lobe + 1, Math.min(t - lobe - 1, band)) + sum(Math.max(t + lobe + 1, lobe + 1), band)) /
            sum(t - lobe, t + lobe));
        } else {
          let loudest = 0;
          for (let k = 0; k <= n / 2; ++k) if (Math.abs(k - t) > 2 * lobe) loudest = Math.max(loudest, sum(k - lobe, k + lobe));
          measured = 10 * Math.log10(loudest / (tone.amplitude * tone.amplitude * n * sumW2 / 4));
        }
        const shown = shownFor(tone.figure === "thdn" ? /THD\+N/ : /tones measured/i);
        if (shown !== null && !(Math.abs(shown - measured) <= 1)) {
          note("tones: the page shows " + shown + " dB for the tone at " + tone.hz + " Hz, its output measures " +
               measured.toFixed(2));
        }
      }
    }
  }
  // Self-contained: nothing the page would fetch.
  for (const el of document.querySelectorAll("[src], link[href], image, use")) {
    if (el.id !== "page-check-script") note("the page loads " + el.outerHTML.slice(0, 80));
  }
  const out = document.createElement("pre");
  out.id = "page-check";
  out.textContent = problems.length ? problems.join("\n") : "ok: " + pictures.length + " pictures, " + rows.length + " figures" +
    (typeof output !== "undefined" ? ", measured on the output: " + output.checks.join(", ") : "");
  document.body.appendChild(out);
})();
