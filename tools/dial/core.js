// The bridge to the WebAssembly core: the plug-in's own table, curve and
// panel value, and the table cell's number grammar, compiled from
// core_wasm.cc. Every panel value the page shows and every number it reads
// comes through here.

// The core from its module's bytes. It imports one function: the browser's
// Shift_JIS decoder, for names in a train folder's text files.
export async function loadCore(bytes) {
  const encoder = new TextEncoder();
  const shiftJis = new TextDecoder("shift_jis", { fatal: true });
  const utf8 = new TextDecoder();
  // The core's memory as bytes, made anew when the memory has grown.
  let memory = new Uint8Array(0);
  const bytesAt = () => {
    if (memory.buffer !== exports.memory.buffer) memory = new Uint8Array(exports.memory.buffer);
    return memory;
  };
  // size bytes at input as UTF-8 at output (room for 3 bytes a byte); -1
  // when they are not Shift_JIS text.
  const decodeCp932 = (input, size, output) => {
    let text;
    try {
      text = shiftJis.decode(bytesAt().slice(input, input + size));
    } catch {
      return -1;
    }
    return encoder.encodeInto(text, bytesAt().subarray(output, output + 3 * size)).written;
  };
  const { instance } = await WebAssembly.instantiate(bytes, { env: { decode_cp932: decodeCp932 } });
  const exports = instance.exports;
  exports._initialize();
  // Writes bytes into the core's buffer for them.
  const put = (address, data) => bytesAt().set(data, address);
  const resultJson = (size) => JSON.parse(utf8.decode(bytesAt().slice(exports.result_text(), exports.result_text() + size)));
  return {
    // Hands the core a train folder's files, [{path, bytes}], paths relative
    // to the folder with '/' between folders, bytes as Uint8Array; returns
    // the folder read as the simulator and the plug-in read it.
    trainReport(files) {
      exports.clear_files();
      for (const { path, bytes: data } of files) {
        const name = encoder.encode(path);
        const address = exports.file_buffer(name.length + data.length);
        put(address, name);
        put(address + name.length, data);
        exports.add_file(name.length);
      }
      return resultJson(exports.train_report());
    },
    // The page's data for the report's needle, as meterctl dial makes it
    // for the folder named root: {data} or {error}.
    dialPage(needle, root) {
      const name = encoder.encode(root);
      put(exports.file_buffer(name.length), name);
      return resultJson(exports.dial_page(needle, name.length));
    },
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
    // The points of a table file's bytes (a Uint8Array), read as the
    // plug-in reads the file: [key, value] pairs in key order. The points
    // the core computes with stay as they are.
    tablePoints(bytes) {
      put(exports.text_buffer(bytes.length), bytes);
      const count = exports.table_points(bytes.length);
      const pairs = new Float64Array(exports.memory.buffer, exports.points_data(), count * 2);
      return Array.from({ length: count }, (_, i) => [pairs[2 * i], pairs[2 * i + 1]]);
    },
    // The train's meters for runs: [{developMode, outputPanel, input (the
    // InputData text), points, calibrated}]; the one calibrated plays the
    // table setPoints last gave, as it is when a run starts.
    setMeters(meters) {
      exports.clear_meters();
      for (const meter of meters) {
        const points = meter.calibrated ? [] : meter.points;
        const address = exports.points_buffer(points.length);
        new Float64Array(exports.memory.buffer, address, points.length * 2).set(points.flat());
        const input = encoder.encode(meter.input);
        put(exports.text_buffer(input.length), input);
        exports.add_meter(meter.developMode, meter.outputPanel, input.length, points.length, meter.calibrated ? 1 : 0);
      }
    },
    // Plays a scenario's text (meterctl replay's format) through the meters,
    // each row for framesPerRow frames, as the host calls the plug-ins each
    // frame: {frames, stride, values} with, per frame, the vehicle's speed,
    // current, bc, mr, er and bp and then each slot asked for (a
    // Float64Array); or {error}, which names the scenario name.
    runScenario(name, text, framesPerRow, slots) {
      const nameBytes = encoder.encode(name);
      const bytes = encoder.encode(text);
      const address = exports.text_buffer(nameBytes.length + bytes.length);
      put(address, nameBytes);
      put(address + nameBytes.length, bytes);
      const slotAddress = exports.slots_buffer(slots.length);
      new Int32Array(exports.memory.buffer, slotAddress, slots.length).set(slots);
      const frames = exports.run_scenario(nameBytes.length, bytes.length, framesPerRow, slots.length);
      if (frames < 0) {
        const start = exports.run_error();
        const end = bytesAt().indexOf(0, start);
        return { error: utf8.decode(bytesAt().slice(start, end)) };
      }
      const stride = 6 + slots.length;
      return { frames, stride, values: new Float64Array(exports.memory.buffer, exports.run_values(), frames * stride).slice() };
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
      const { written } = encoder.encodeInto(text, bytesAt().subarray(address, address + room));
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
