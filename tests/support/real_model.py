#!/usr/bin/env python3
"""Fetches the real LaMa network once, as the tests and benchmarks that need it use it.

    real_model.py            prints the path of the cached model file

The cache lies outside every build tree ($SKIVO_CACHE, else ~/.cache/skivo), one folder per
file named by its SHA-256, so a clone, a rebuild or another build type never fetches it again.
The file comes through the Hugging Face client (it honours the machine's HF_* settings), by
name: Skivo's built-in default first, checked against its published size and SHA-256; when
that is not served, the other published LaMa exports in turn. Exits 77 with the reason on
standard error when none can be had, so that CTest reports the test as skipped.
"""
import hashlib
import os
import shutil
import sys
import tempfile

SKIP = 77

# Skivo's built-in default (the address in src/model/lama_source.h) and its published bytes.
DEFAULT = ("Carve/LaMa-ONNX", "lama_fp32.onnx", 208_044_816,
           "1faef5301d78db7dda502fe59966957ec4b79dd64e16f03ed96913c7a4eb68d6")
# Tried by name, in this order, when the default is not served; their files are not known
# beforehand, so the repository's own list names the .onnx to take.
ALTERNATIVES = ("opencv/inpainting_lama", "g-ronimo/lama")


def cache_root():
    base = os.environ.get("SKIVO_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "skivo")
    return os.path.join(base, "models")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def cached(sha, name):
    path = os.path.join(cache_root(), sha, name)
    return path if os.path.isfile(path) else None


def store(downloaded, name):
    """Moves a fetched file into the cache under its SHA-256; returns its path."""
    sha = sha256_of(downloaded)
    folder = os.path.join(cache_root(), sha)
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, name)
    partial = target + ".partial"
    shutil.copyfile(downloaded, partial)
    os.replace(partial, target)
    return target


def fetch(repo, filename, work):
    from huggingface_hub import hf_hub_download
    return hf_hub_download(repo, filename, cache_dir=work)


def first_onnx(repo):
    from huggingface_hub import list_repo_files
    names = sorted(n for n in list_repo_files(repo) if n.endswith(".onnx"))
    return names[0] if names else None


def reason(error):
    cause = error.__cause__ or error.__context__ or error
    return f"{type(cause).__name__}: {str(cause).splitlines()[0] if str(cause) else ''}"


def main():
    repo, name, size, sha = DEFAULT
    hit = cached(sha, name)
    if hit:
        print(hit)
        return 0
    try:
        import huggingface_hub  # noqa: F401
    except ImportError:
        print("real_model: the Hugging Face client is missing (scripts/python-env installs it)",
              file=sys.stderr)
        return SKIP
    tried = []
    os.makedirs(cache_root(), exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache_root(), prefix="fetch-") as work:
        try:
            path = fetch(repo, name, work)
            got = (os.path.getsize(path), sha256_of(path))
            if got != (size, sha):
                tried.append(f"{repo}/{name}: {got[0]} bytes, SHA-256 {got[1]}, not the "
                             "published file")
            else:
                print(store(path, name))
                return 0
        except Exception as error:  # the client's errors have no common base beyond this
            tried.append(f"{repo}/{name}: {reason(error)}")
        for alternative in ALTERNATIVES:
            # An earlier run's fetch of this one.
            marker = os.path.join(cache_root(), alternative.replace("/", "--") + ".sha256")
            if os.path.isfile(marker):
                with open(marker) as f:
                    known_sha, known_name = f.read().split()
                hit = cached(known_sha, known_name)
                if hit:
                    print(hit)
                    return 0
            try:
                filename = first_onnx(alternative)
                if not filename:
                    tried.append(f"{alternative}: no .onnx file")
                    continue
                path = store(fetch(alternative, filename, work), os.path.basename(filename))
                with open(marker, "w") as f:
                    f.write(f"{os.path.basename(os.path.dirname(path))} {os.path.basename(path)}\n")
                print(f"real_model: {repo} is not served; using {alternative}/{filename}",
                      file=sys.stderr)
                print(path)
                return 0
            except Exception as error:
                tried.append(f"{alternative}: {reason(error)}")
    print("real_model: no LaMa network can be fetched here: " + "; ".join(tried),
          file=sys.stderr)
    return SKIP


if __name__ == "__main__":
    sys.exit(main())
