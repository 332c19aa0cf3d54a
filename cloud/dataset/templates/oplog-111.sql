select * from piOperation
