"use strict";
// Drive C: on the page: a folder in memory, where the program reads and
// writes its files, over the browser's storage (IndexedDB), which holds one
// record per file. Tabs of one browser share the storage, so each stores
// only what it changed itself, one file at a time, and before every command
// reads what changed in storage since it last looked: what one tab saved,
// another finds, and no tab writes back a file it did not change.
//
// The records keep the layout earlier builds of the page stored, so their
// files are still there: database "/drive" at version 21, store
// "FILE_DATA", key the file's path ("/drive/PIC"), value
// { timestamp: Date, mode: number, contents: Uint8Array }, and an index of
// the timestamps. A record's timestamp is its stamp: the index lists every
// record's key and stamp without reading a file, and only the records whose
// stamp this page has not seen are read. A record the drive cannot use (a
// key that names no file at the drive's root, a value that is no file) is
// left as it is and skipped, and named once on the console.
window.PixloomDrive = (function() {
  const DATABASE = "/drive";
  const VERSION = 21;
  const STORE = "FILE_DATA";
  const STAMPS = "timestamp";
  const FILE_MODE = 0o100666;
  const CHANNEL = "pixloom-drive";
  // The largest file Import takes: far above an icon file's 1,400 bytes,
  // and small enough that every tab can hold the drive in memory.
  const FILE_LIMIT = 1 << 20;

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
  function sameStamp(a, b) {
    return a !== null && b !== null && indexedDB.cmp(a, b) === 0;
  }
  // A record's key as the console shows it.
  function describe(key) {
    return typeof key === "string" ? JSON.stringify(key) : Object.prototype.toString.call(key) + " " + String(key);
  }

  class Drive {
    // root is the folder that is drive C: in the program's file system.
    // The stored files are asked for at once, while the program loads and
    // starts.
    constructor(root) {
      this.FS = null;
      this.root = root;
      this.kept = false;        // false: the browser keeps nothing, the folder is all there is
      this.blocked = false;     // the storage could not be opened while another page holds it open
      this.database = null;
      // name -> { stamp, node, time }: the stamp of the file as this page
      // last read or stored it, and the folder's node that holds it (see
      // placed()).
      this.stored = new Map();
      this.skipped = new Map(); // description -> stamp of each record skipped
      this.turn = Promise.resolve();
      this.onchange = null;     // another tab changed the stored files
      this.channel = null;
      this.first = this.read();
      this.first.catch(() => {});
    }

    // Makes the folder in FS, the program's file system, at once, and fills
    // it from storage; the program need not wait for that, since every
    // operation after this one (a command's refresh, a flush, a store) waits
    // its turn. Resolves to whether the browser keeps the files.
    start(FS) {
      this.FS = FS;
      FS.mkdir(this.root);
      return this.serial(async () => {
        try {
          this.apply(await this.first);
          this.kept = true;
        } catch (error) {
          if (error && error.name === "BlockedError") this.blocked = true;
          else console.error("drive C: could not be opened", error);
          this.kept = false;
          this.stored.clear();
        }
        this.first = null;
        if (this.kept && window.BroadcastChannel) {
          this.channel = new BroadcastChannel(CHANNEL);
          this.channel.onmessage = (message) => {
            // What another tab stored is read at the next command, whatever
            // its stamp.
            for (const name of Array.isArray(message.data) ? message.data : []) {
              const known = this.stored.get(name);
              if (known !== undefined) known.stamp = null;
            }
            if (this.onchange !== null) this.onchange();
          };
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
      return new Promise((resolve, reject) => {
        const opening = indexedDB.open(DATABASE, VERSION);
        let given = false;
        opening.onupgradeneeded = () => {
          const database = opening.result;
          if (!database.objectStoreNames.contains(STORE))
            database.createObjectStore(STORE).createIndex(STAMPS, STAMPS, { unique: false });
        };
        // Another page holds an older version open and does not let it go:
        // the page goes on without storage rather than wait for it.
        opening.onblocked = () => {
          given = true;
          reject(new DOMException("another page holds the storage open", "BlockedError"));
        };
        opening.onerror = () => {
          given = true;
          reject(opening.error);
        };
        opening.onsuccess = () => {
          const database = opening.result;
          if (given) {
            database.close();  // let go once that page did: this one went on without it
            return;
          }
          // Another tab upgrading, or the browser clearing the storage: the
          // next operation opens it again.
          database.onversionchange = () => { database.close(); this.database = null; };
          database.onclose = () => { this.database = null; };
          this.database = database;
          resolve(database);
        };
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

    node(name) {
      try {
        return this.FS.lookupPath(this.path(name)).node;
      } catch (error) {
        return null;
      }
    }

    // Marks the folder's file as the one this page read or stored. Its time
    // is set to half a millisecond past now, a time no write can give it
    // (writes set whole milliseconds): a file is unchanged while the same
    // node holds it with that time.
    placed(name, known) {
      const time = Date.now() + 0.5;
      this.FS.utime(this.path(name), time, time);
      known.node = this.node(name);
      known.time = time;
      this.stored.set(name, known);
    }

    changed(name) {
      const known = this.stored.get(name);
      const node = this.node(name);
      return known === undefined || node !== known.node || node.timestamp !== known.time;
    }

    // A file put in the folder as a new one: a program still reading the
    // old one reads it to its end.
    place(name, bytes) {
      if (this.contents(name) !== null) this.FS.unlink(this.path(name));
      if (bytes !== null) this.FS.writeFile(this.path(name), bytes);
    }

    // The name of the file at the drive's root a record's key gives, or null.
    fileName(key) {
      const prefix = this.root + "/";
      if (typeof key !== "string" || !key.startsWith(prefix)) return null;
      const name = key.slice(prefix.length);
      return name === "" || name === "." || name === ".." || /[/\0]/.test(name) ? null : name;
    }

    skip(key, stamp, why) {
      const description = describe(key);
      if (!this.skipped.has(description))
        console.warn("drive C: skipped the stored record " + description + ": " + why);
      this.skipped.set(description, stamp);
    }

    // What is stored now, in one transaction: every record's key and stamp
    // (throws when storage cannot be read), and the records of files whose
    // stamp this page has not seen.
    async read() {
      const database = await this.connect();
      const store = database.transaction(STORE, "readonly").objectStore(STORE);
      const stamps = new Map();   // name -> stamp of the records that may be files
      const fetched = new Map();  // name -> value of those read
      const everything = settled(store.getAllKeys());
      const listed = new Promise((resolve, reject) => {
        const walk = store.index(STAMPS).openKeyCursor();
        walk.onerror = () => reject(walk.error);
        walk.onsuccess = () => {
          const at = walk.result;
          if (at !== null) {
            const name = this.fileName(at.primaryKey);
            if (name !== null) stamps.set(name, at.key);
            else this.skip(at.primaryKey, at.key, "no file at the drive's root");
            at.continue();
            return;
          }
          const reads = [];
          for (const [name, stamp] of stamps) {
            const known = this.stored.get(name);
            if (known !== undefined && sameStamp(known.stamp, stamp)) continue;
            if (sameStamp(this.skipped.get(describe(this.path(name))) || null, stamp)) continue;
            reads.push(settled(store.get(this.path(name))).then((value) => fetched.set(name, value)));
          }
          resolve(Promise.all(reads));
        };
      });
      const [keys] = await Promise.all([everything, listed]);
      // Records without a stamp are in no listing: they are named once too.
      const listedKeys = new Set(Array.from(stamps.keys(), (name) => this.path(name)));
      for (const key of keys) {
        if (listedKeys.has(key) || this.skipped.has(describe(key))) continue;
        this.skip(key, null, this.fileName(key) === null ? "no file at the drive's root" : "it has no timestamp");
      }
      return { stamps, fetched };
    }

    // Brings the folder up to what is stored: the files read anew, and no
    // file that is no longer stored.
    apply({ stamps, fetched }) {
      for (const name of this.files()) {
        if (!stamps.has(name)) {
          this.place(name, null);
          this.stored.delete(name);
        }
      }
      for (const name of this.stored.keys()) if (!stamps.has(name)) this.stored.delete(name);
      for (const [name, value] of fetched) {
        const stamp = stamps.get(name);
        const usable = value !== null && typeof value === "object" && value.contents instanceof Uint8Array &&
                       (value.mode & 0o170000) === 0o100000;
        if (!usable) {
          this.skip(this.path(name), stamp, "its value is no file");
          this.place(name, null);
          this.stored.delete(name);
          continue;
        }
        try {
          this.place(name, value.contents);
          this.placed(name, { stamp: stamp });
          this.skipped.delete(describe(this.path(name)));
        } catch (error) {
          this.skip(this.path(name), stamp, "the folder cannot hold it (" + error + ")");
          this.stored.delete(name);
        }
      }
    }

    // Brings the folder up to what is stored now; where storage cannot be
    // read the folder stays as it is.
    refresh() {
      return this.serial(async () => {
        if (!this.kept) return;
        try {
          this.apply(await this.read());
        } catch (error) {
          console.error("drive C: could not be read", error);
        }
      });
    }

    // Writes changes (name -> contents, null to remove) in one transaction.
    // Resolves to null once stored, or to the name of the browser's error.
    async write(changes) {
      if (!this.kept || changes.size === 0) return null;
      const stamp = new Date();
      try {
        const database = await this.connect();
        const transaction = database.transaction(STORE, "readwrite", { durability: "strict" });
        const done = finished(transaction);
        try {
          const store = transaction.objectStore(STORE);
          for (const [name, bytes] of changes) {
            if (bytes === null) store.delete(this.path(name));
            else store.put({ timestamp: stamp, mode: FILE_MODE, contents: bytes }, this.path(name));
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
        else this.stored.set(name, { stamp: stamp, node: null, time: null });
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
        if (!this.kept) return null;
        const changes = new Map();
        const here = new Set(this.files());
        for (const name of here) if (this.changed(name)) changes.set(name, this.contents(name));
        for (const name of this.stored.keys()) if (!here.has(name)) changes.set(name, null);
        const error = await this.write(changes);
        if (error === null) {
          for (const name of changes.keys()) if (this.stored.has(name)) this.placed(name, this.stored.get(name));
          return null;
        }
        // These files are read again, now or at the next command if storage
        // cannot be read either.
        for (const name of changes.keys()) if (this.stored.has(name)) this.stored.get(name).stamp = null;
        try {
          this.apply(await this.read());
        } catch (readError) {
          console.error("drive C: could not be read", readError);
        }
        return error;
      });
    }

    // Import and Delete: one file stored (bytes null: removed), then the folder.
    // Resolves to null or the error's name.
    store(name, bytes) {
      return this.serial(async () => {
        const error = await this.write(new Map([[name, bytes]]));
        if (error === null) {
          this.place(name, bytes);
          if (bytes !== null) this.placed(name, this.stored.get(name));
        }
        return error;
      });
    }

    // Whether bytes, a picture's file, are at the start of a file on the
    // drive as this page last read or stored it (a LOAD takes a picture
    // from a file's first bytes).
    holds(bytes) {
      const FS = this.FS;
      const here = new Uint8Array(bytes.length);
      return this.files().some((name) => {
        const file = FS.open(this.path(name), "r");
        try {
          if (FS.read(file, here, 0, here.length, 0) !== here.length) return false;
        } finally {
          FS.close(file);
        }
        return here.every((byte, i) => byte === bytes[i]);
      });
    }
  }

  Drive.FILE_LIMIT = FILE_LIMIT;
  return Drive;
})();
