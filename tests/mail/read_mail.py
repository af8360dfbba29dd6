#!/usr/bin/python3
"""Reads a mail message with Python's email parser and prints what it found
as JSON, for the mailer's tests: the headers as a reader sees them, the
text body, each attachment's file name, media type and bytes (hex), and
every defect the parser noted.

Usage: read_mail.py FILE
"""

import email
import email.policy
import json
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    found = {
        "from": str(message["from"]),
        "to": [str(a.addr_spec) for a in message["to"].addresses],
        "subject": str(message["subject"]),
        "date": str(message["date"]),
        "message_id": str(message["message-id"]),
        "multipart": message.is_multipart(),
        "body": message.get_body(preferencelist=("plain",)).get_content(),
        "attachments": [],
        "defects": [repr(d) for d in message.defects],
    }
    for part in message.iter_attachments():
        found["attachments"].append({
            "file_name": part.get_filename(),
            "media_type": part.get_content_type(),
            "hex": part.get_payload(decode=True).hex(),
        })
    for part in message.walk():
        found["defects"] += [repr(d) for d in part.defects]
    print(json.dumps(found, ensure_ascii=False))


if __name__ == "__main__":
    main()
