// The canvas host's side in the page: presenting, input, waits, the bell and
// the text screen, through the page object that index.html sets up as
// Module.page.
mergeInto(LibraryManager.library, {
  pixloom_set_screen: function(width, height, pixels) {
    Module.page.setScreen(width, height, HEAPU8.buffer, pixels);
  },

  pixloom_present: function(boxes, count) {
    Module.page.present(HEAP32.subarray(boxes >> 2, (boxes >> 2) + 4 * count));
  },

  // Copies up to capacity queued events of 8 ints each; returns how many.
  pixloom_take_input: function(events, capacity) {
    var queue = Module.page.queue;
    var count = Math.min(queue.length, capacity);
    for (var i = 0; i < count; ++i) HEAP32.set(queue[i], (events >> 2) + 8 * i);
    queue.splice(0, count);
    return count;
  },

  // Gives the browser its turn until input arrives or timeoutMs has passed
  // (a negative timeout waits for input only).
  pixloom_wait_input: function(timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.page.waitInput(timeoutMs, wakeUp);
    });
  },

  pixloom_wait_start_again: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.page.waitStartAgain(wakeUp);
    });
  },

  pixloom_beep: function() {
    Module.page.beep();
  },

  // Whether the program waits for a keystroke (a prompt): a touch device
  // offers its keyboard then.
  pixloom_keys_wanted: function(wanted) {
    Module.page.keysWanted(wanted !== 0);
  },

  // Drive C: (drive.js): a command reads it as stored now, and a flush of a
  // file or the folder there stores what the program changed. The store is
  // awaited: a SAVE that returns without a message is in the browser's
  // storage.
  pixloom_drive_refresh: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.page.drive.refresh().then(function() { wakeUp(0); });
    });
  },

  fd_sync: function(fd) {
    var stream;
    try {
      stream = SYSCALLS.getStreamFromFD(fd);
    } catch (error) {
      return error.errno;
    }
    var root = Module.page.drive.root;
    var path = stream.path || "";
    if (path !== root && path.indexOf(root + "/") !== 0) return 0;
    return Asyncify.handleSleep(function(wakeUp) {
      Module.page.drive.flush().then(function(failure) {
        if (failure === null) wakeUp(0);
        else wakeUp(failure === "QuotaExceededError" ? {{{ cDefine('ENOSPC') }}} : {{{ cDefine('EIO') }}});
      });
    });
  },

  pixloom_terminal_text: function() {
    return allocateUTF8(Module.page.terminalText());
  },
});
