// The bridge to the WebAssembly core: the plug-in's own table, curve and
// panel value, and the table cell's number grammar, compiled from
// core_wasm.cc. Every panel value the page shows and every number it reads
// comes through here.

// The core from its module's bytes. It imports nothing.
export async function loadCore(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const exports = instance.exports;
  exports._initialize();
  const encoder = new TextEncoder();
  // The core's memory as bytes, made anew when the memory has grown.
  let memory = new Uint8Array(0);
  return {
    // Replaces the core's table with these [key, value] points.
    setPoints(points) {
      const address = exports.points_buffer(points.length);
      const buffer = new Float64Array(exports.memory.buffer, address, points.length * 2);
      points.forEach(([key, value], i) => {
        buffer[2 * i] = key;
        buffer[2 * i + 1] = value;
      });
      exports.set_points(points.length);
    },
    // Gives the point at key this value (or adds it); the rest stays.
    setPoint: (key, value) => exports.set_point(key, value),
    panelValue: (input) => exports.panel_value(input),
    curveValue: (input) => exports.curve_value(input),
    roundToFloat32: (input) => exports.round_to_float32(input),
    isPanelSlot: (outputPanel) => exports.is_panel_slot(outputPanel) === 1,
    // The number typed text gives, read as meterctl reads one (a table
    // cell with nothing after it but white space); null when none.
    readNumber(text) {
      const room = 3 * text.length;  // UTF-8 takes at most 3 bytes for a UTF-16 unit
      const address = exports.text_buffer(room);
      if (memory.buffer !== exports.memory.buffer) memory = new Uint8Array(exports.memory.buffer);
      const { written } = encoder.encodeInto(text, memory.subarray(address, address + room));
      const value = exports.read_number(written);
      return Number.isNaN(value) ? null : value;
    },
  };
}

// The core's bytes from the Base64 text the page embeds.
export function decodeBase64(base64) {
  const binary = atob(base64.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
