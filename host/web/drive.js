"use strict";
// Drive C: on the page: a folder in memory, where the program reads and
// writes its files, over the browser's storage (IndexedDB), which holds one
// record per file. Tabs of one browser share the storage, so each stores
// only what it changed itself, one file at a time, and reads the stored
// files again before every command: what one tab saved, another finds, and
// no tab writes back a file it did not change.
//
// The records keep the layout earlier builds of the page stored, so their
// files are still there: database "/drive" at version 21, store
// "FILE_DATA", key the file's path ("/drive/PIC"), value
// { timestamp: Date, mode: number, contents: Uint8Array }.
window.PixloomDrive = (function() {
  const DATABASE = "/drive";
  const VERSION = 21;
  const STORE = "FILE_DATA";
  const FILE_MODE = 0o100666;
  const CHANNEL = "pixloom-drive";

  function settled(request) {
    return new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  function finished(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(transaction.error || new DOMException("aborted", "AbortError"));
    });
  }
  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  class Drive {
    // root is the folder that is drive C: in the program's file system.
    // The stored files are asked for at once, while the program loads.
    constructor(root) {
      this.FS = null;
      this.root = root;
      this.kept = false;        // false: the browser keeps nothing, the folder is all there is
      this.database = null;
      this.stored = new Map();  // name -> contents, as this page last saw them stored
      this.turn = Promise.resolve();
      this.onchange = null;     // another tab changed the stored files
      this.channel = null;
      this.first = this.records();
      this.first.catch(() => {});
    }

    // Makes the folder in FS, the program's file system, and fills it from
    // storage. Resolves to whether the browser keeps the files.
    start(FS) {
      this.FS = FS;
      FS.mkdir(this.root);
      return this.serial(async () => {
        try {
          this.apply(await this.first);
          this.kept = true;
        } catch (error) {
          this.kept = false;
          this.stored.clear();
        }
        this.first = null;
        if (this.kept && window.BroadcastChannel) {
          this.channel = new BroadcastChannel(CHANNEL);
          this.channel.onmessage = () => { if (this.onchange !== null) this.onchange(); };
        }
        return this.kept;
      });
    }

    // One operation at a time: a command's read never meets a store half-done.
    serial(task) {
      const result = this.turn.then(task);
      this.turn = result.catch(() => {});
      return result;
    }

    connect() {
      if (this.database !== null) return Promise.resolve(this.database);
      const opening = indexedDB.open(DATABASE, VERSION);
      opening.onupgradeneeded = () => {
        const database = opening.result;
        if (!database.objectStoreNames.contains(STORE))
          database.createObjectStore(STORE).createIndex("timestamp", "timestamp", { unique: false });
      };
      return settled(opening).then((database) => {
        // Another tab upgrading, or the browser clearing the storage: the
        // next operation opens it again.
        database.onversionchange = () => { database.close(); this.database = null; };
        database.onclose = () => { this.database = null; };
        this.database = database;
        return database;
      });
    }

    path(name) { return this.root + "/" + name; }

    // The files in the folder, sorted.
    files() {
      const FS = this.FS;
      return FS.readdir(this.root).filter((name) => name !== "." && name !== ".." &&
        FS.isFile(FS.stat(this.path(name)).mode)).sort();
    }

    contents(name) {
      try {
        return this.FS.readFile(this.path(name));
      } catch (error) {
        return null;
      }
    }

    // A file put in the folder as a new one: a program still reading the
    // old one reads it to its end.
    place(name, bytes) {
      if (this.contents(name) !== null) this.FS.unlink(this.path(name));
      if (bytes !== null) this.FS.writeFile(this.path(name), bytes);
    }

    // The files as stored now, name -> contents (throws when storage cannot
    // be read). Only regular files at the drive's root are taken.
    async records() {
      const database = await this.connect();
      const transaction = database.transaction(STORE, "readonly");
      const store = transaction.objectStore(STORE);
      const [keys, values] = await Promise.all([settled(store.getAllKeys()), settled(store.getAll())]);
      const fresh = new Map();
      const prefix = this.root + "/";
      keys.forEach((key, i) => {
        const record = values[i];
        if (typeof key !== "string" || !key.startsWith(prefix) || key.indexOf("/", prefix.length) >= 0) return;
        if (!record || !(record.contents instanceof Uint8Array) || (record.mode & 0o170000) !== 0o100000) return;
        fresh.set(key.slice(prefix.length), record.contents);
      });
      return fresh;
    }

    // Makes the folder hold the stored files, and no others.
    apply(fresh) {
      for (const name of this.files()) if (!fresh.has(name)) this.place(name, null);
      for (const [name, bytes] of fresh) {
        const here = this.contents(name);
        if (here === null || !sameBytes(here, bytes)) this.place(name, bytes);
      }
      this.stored = fresh;
    }

    // Brings the folder up to what is stored now; where storage cannot be
    // read the folder stays as it is.
    refresh() {
      return this.serial(async () => {
        if (!this.kept) return;
        try {
          this.apply(await this.records());
        } catch (error) {
          console.error("drive C: could not be read", error);
        }
      });
    }

    // Writes changes (name -> contents, null to remove) in one transaction.
    // Resolves to null once stored, or to the name of the browser's error.
    async write(changes) {
      if (!this.kept || changes.size === 0) return null;
      try {
        const database = await this.connect();
        const transaction = database.transaction(STORE, "readwrite", { durability: "strict" });
        const done = finished(transaction);
        try {
          const store = transaction.objectStore(STORE);
          for (const [name, bytes] of changes) {
            if (bytes === null) store.delete(this.path(name));
            else store.put({ timestamp: new Date(), mode: FILE_MODE, contents: bytes }, this.path(name));
          }
        } catch (error) {
          transaction.abort();
          done.catch(() => {});
          throw error;
        }
        await done;
      } catch (error) {
        console.error("drive C: could not be stored", error);
        return (error && error.name) || "UnknownError";
      }
      for (const [name, bytes] of changes) {
        if (bytes === null) this.stored.delete(name);
        else this.stored.set(name, bytes);
      }
      if (this.channel !== null) this.channel.postMessage(Array.from(changes.keys()));
      return null;
    }

    // A flush of a file on the drive: stores every file this page changed
    // there since it last read or stored it, and removes the ones it
    // removed. On failure the folder goes back to what is stored, as a
    // failed SAVE leaves the old file. Resolves to null or the error's name.
    flush() {
      return this.serial(async () => {
        const changes = new Map();
        const here = new Set(this.files());
        for (const name of here) {
          const bytes = this.contents(name);
          const before = this.stored.get(name);
          if (before === undefined || !sameBytes(before, bytes)) changes.set(name, bytes);
        }
        for (const name of this.stored.keys()) if (!here.has(name)) changes.set(name, null);
        const error = await this.write(changes);
        if (error !== null) {
          for (const name of changes.keys()) {
            const before = this.stored.get(name);
            this.place(name, before === undefined ? null : before);
          }
        }
        return error;
      });
    }

    // Import and Delete: one file stored (bytes null: removed), then the folder.
    // Resolves to null or the error's name.
    store(name, bytes) {
      return this.serial(async () => {
        const error = await this.write(new Map([[name, bytes]]));
        if (error === null) this.place(name, bytes);
        return error;
      });
    }
  }

  return Drive;
})();
