# Lists every fixture's entries with python3-olefile: an independent reader of
# what gsf wrote (the damaged copies are expected to fail or differ).
import glob, olefile
for path in sorted(glob.glob('*.snt')):
    try:
        ole = olefile.OleFileIO(path)
        print(path, ['/'.join(e) for e in ole.listdir(streams=True, storages=True)])
    except Exception as e:
        print(path, 'error:', e)
