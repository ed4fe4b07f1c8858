#!/usr/bin/python3
"""Holds a byte-range lock on a file of an SMB share, as a DOS or Windows station locks a
record: SMB3 from 127.0.0.1, an exclusive lock at the given bytes.

usage: smb_lock.py PORT SHARE FILE OFFSET LENGTH USER PASSWORD STATUS RELEASE

Writes "locked" into the file STATUS once the lock is held, waits (30 seconds at most)
until the file RELEASE exists, unlocks and writes "unlocked" into STATUS."""
import os
import sys
import time

from impacket import smb3structs as s3
from impacket.smbconnection import SMBConnection


def lock(server, tree, fid, offset, length, flags):
    element = s3.SMB2_LOCK_ELEMENT()
    element['Offset'] = offset
    element['Length'] = length
    element['Flags'] = flags
    request = s3.SMB2Lock()
    request['FileID'] = fid
    request['LockCount'] = 1
    request['Locks'] = element.getData()
    packet = server.SMB_PACKET()
    packet['Command'] = s3.SMB2_LOCK
    packet['TreeID'] = tree
    packet['Data'] = request
    if not server.recvSMB(server.sendSMB(packet)).isValidAnswer(0):
        sys.exit('the lock was refused')


def say(path, text):
    with open(path + '.new', 'w') as f:
        f.write(text)
    os.rename(path + '.new', path)


def main():
    port, share, name, offset, length, user, password, status, release = sys.argv[1:10]
    conn = SMBConnection('127.0.0.1', '127.0.0.1', sess_port=int(port), preferredDialect=s3.SMB2_DIALECT_30)
    conn.login(user, password)
    tree = conn.connectTree(share)
    fid = conn.openFile(tree, name, desiredAccess=s3.FILE_READ_DATA | s3.FILE_WRITE_DATA,
                        shareMode=s3.FILE_SHARE_READ | s3.FILE_SHARE_WRITE)
    server = conn.getSMBServer()
    lock(server, tree, fid, int(offset), int(length),
         s3.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | s3.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)
    say(status, 'locked')
    deadline = time.monotonic() + 30
    while not os.path.exists(release) and time.monotonic() < deadline:
        time.sleep(0.05)
    lock(server, tree, fid, int(offset), int(length), s3.SMB2_LOCKFLAG_UNLOCK)
    conn.closeFile(tree, fid)
    conn.logoff()
    say(status, 'unlocked')


if __name__ == '__main__':
    main()
