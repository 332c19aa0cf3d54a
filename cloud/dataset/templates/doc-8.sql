select * from cqproduct where FModelID in(0)
