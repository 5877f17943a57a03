;comment
answer 22:00-06:00
PortSpeed 19200
PORT /dev/ttyUSB0
ANSWER later
